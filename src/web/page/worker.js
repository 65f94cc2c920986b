// The core runs here, off the page's thread: opening and saving a large save takes long
// enough to freeze a page. The page sends {id, method, args}; each call is answered with
// {id, result} or {id, error}, in the order the calls came. The map is drawn here too, on
// the page's canvas handed over as an OffscreenCanvas, so the form never waits for it.

import createMarrow from './marrow.js';
import wasmBinary from './marrow-wasm.js';

const session = createMarrow({wasmBinary}).then((module) => new module.Session());

// The core answers with typed values: objects, and vectors that live in its memory. Only
// plain objects and arrays cross to the page; each vector is copied out and released.
function plain(value) {
    if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value))
        return value;
    if (typeof value.size === 'function' && typeof value.get === 'function') {
        const items = [];
        for (let i = 0; i < value.size(); ++i)
            items.push(plain(value.get(i)));
        value.delete();
        return items;
    }
    if (Array.isArray(value))
        return value.map(plain);
    const copy = {};
    for (const [key, field] of Object.entries(value))
        copy[key] = plain(field);
    return copy;
}

let mapCanvas = null;  // the page's map canvas, once handed over

// Calls the worker answers itself, around the session's.
const own = {
    attachMap(canvas) {
        mapCanvas = canvas;
        return true;
    },
    // The open save's map drawn on the page's canvas: the session's answer without its
    // pixels, which stay here.
    async drawMap() {
        const result = plain((await session).worldMap());
        if (result.ok) {
            mapCanvas.width = result.width;
            mapCanvas.height = result.height;
            const pixels = new Uint8ClampedArray(result.bytes.buffer, result.bytes.byteOffset, result.bytes.length);
            mapCanvas.getContext('2d').putImageData(new ImageData(pixels, result.width, result.height), 0, 0);
        }
        delete result.bytes;
        return result;
    },
    mapPng() {
        return mapCanvas.convertToBlob({type: 'image/png'});
    },
};

addEventListener('message', async ({data: {id, method, args}}) => {
    try {
        const result = method in own ? await own[method](...args) : plain((await session)[method](...args));
        // The saved bytes are handed over, not copied.
        postMessage({id, result}, result?.bytes instanceof Uint8Array ? [result.bytes.buffer] : []);
    } catch (error) {
        postMessage({id, error: String(error?.message ?? error)});
    }
});

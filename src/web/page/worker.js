// The core runs here, off the page's thread: opening and saving a large save takes long
// enough to freeze a page. The page sends {id, method, args}; each call is answered with
// {id, result} or {id, error}, in the order the calls came.

import createMarrow from './marrow.js';
import wasmBinary from './marrow-wasm.js';

const session = createMarrow({wasmBinary}).then((module) => new module.Session());

addEventListener('message', async ({data: {id, method, args}}) => {
    try {
        const result = (await session)[method](...args);
        // The saved bytes are handed over, not copied.
        postMessage({id, result}, result?.bytes ? [result.bytes.buffer] : []);
    } catch (error) {
        postMessage({id, error: String(error?.message ?? error)});
    }
});

"""Serves the page's folder on 127.0.0.1 with its Content-Security-Policy also sent as a
header, so that the worker (which a page's meta tag does not reach) runs under the same
policy. Used by scripts/web and by the page's tests; a static host should send the same
header (the policy is the one in index.html).

The service worker (sw.js) is the one script that must fetch: it keeps the site's files
for offline use, and under connect-src 'none' its cache.addAll fails. It alone is sent
the same policy with connect-src 'self'.

    python3 serve.py FOLDER PORT"""

import functools
import http.server
import pathlib
import re
import sys


def site_policy(site):
    page = (pathlib.Path(site) / "index.html").read_text(encoding="utf-8")
    return re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', page).group(1)


def service_worker_policy(policy):
    return re.sub(r"connect-src [^;]+", "connect-src 'self'", policy)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def __init__(self, *args, policy, **kwargs):
        self.policy = policy
        super().__init__(*args, **kwargs)

    def end_headers(self):
        path = self.path.split("?", 1)[0]
        self.send_header("Content-Security-Policy",
                         service_worker_policy(self.policy) if path.endswith("/sw.js") else self.policy)
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def make_server(site, port, handler=SiteHandler):
    bound = functools.partial(handler, directory=str(site), policy=site_policy(site))
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), bound)


if __name__ == "__main__":
    server = make_server(sys.argv[1], int(sys.argv[2]))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass

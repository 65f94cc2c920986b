"""Serves the page's folder on 127.0.0.1 with its Content-Security-Policy also sent as a
header, so that the worker (which a page's meta tag does not reach) runs under the same
policy. Used by scripts/web and by the page's tests; a static host should send the same
header (the policy is the one in index.html)."""

import functools
import http.server
import pathlib
import re
import sys


def site_policy(site):
    page = (pathlib.Path(site) / "index.html").read_text(encoding="utf-8")
    return re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', page).group(1)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".js": "text/javascript"}

    def __init__(self, *args, policy, **kwargs):
        self.policy = policy
        super().__init__(*args, **kwargs)

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.policy)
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

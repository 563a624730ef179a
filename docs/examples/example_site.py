#!/usr/bin/env python3
"""The dynamic part of an operator's site for the launcher, with the standard library only.

It answers what the launcher asks of a site besides plain files (see site-protocol.md):

  GET /login?user=&password=&server=   the login form's target: a session cookie, then the game page
  GET /game/play.html?skey=TOKEN_SERVER the game page: the loader's digest, address and the game's params
  GET /serverinfo.json?skey=&sign=     server information, answered only to a correct signature
  GET /channel.html?eno=&mac=          the install-channel report (the answer is ignored)

Everything else (login.html, the loader, its revocation list, the self-update program and its
digest file) is plain files: let the web server in front (nginx, see site-protocol.md) serve them.

  example_site.py --port 9000 --base https://play.example.com --data /srv/mygame \\
                  --secret-file /etc/mygame/sign-secret --password demo

--data holds loader/vexel3d.lod.digest, written by `vexel digest --bare vexel3d.lod`.
"""
import argparse
import hashlib
import html
import json
import re
import secrets
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

SERVERS = {"1": ("Server 1", "0x205030"), "2": ("Server 2", "0x402050")}
SESSIONS = {}  # token -> player name


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=9000, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--base", required=True, help="the site's public address, as players' launchers reach it")
    parser.add_argument("--data", required=True, help="folder holding loader/vexel3d.lod.digest")
    parser.add_argument("--platform", default="1001", help="the sign template's platform part")
    parser.add_argument("--game-key", default="mygame", help="the sign template's game part")
    parser.add_argument("--types", default="1,2,3", help="the sign template's types part")
    parser.add_argument("--secret-file", help="the sign template's secret (first line); none when absent")
    parser.add_argument("--password", required=True, help="the one password of this example's players")
    return parser.parse_args()


class Site(BaseHTTPRequestHandler):
    options = None

    def send(self, status, body=b"", kind="text/html; charset=utf-8", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, path, headers=()):
        self.send(302, headers=[("Location", self.options.base + path), *headers])

    def do_GET(self):
        address = urlsplit(self.path)
        query = {name: values[-1] for name, values in parse_qs(address.query).items()}
        routes = {"/login": self.login, "/game/play.html": self.game_page,
                  "/serverinfo.json": self.server_info, "/channel.html": self.channel}
        route = routes.get(address.path)
        if route is None:
            self.send(404, b"not found\n", "text/plain")
        else:
            route(query)

    def login(self, query):
        server = query.get("server", "1")
        user = query.get("user", "")
        if not re.fullmatch(r"\w{1,32}", user) or query.get("password") != self.options.password or server not in SERVERS:
            return self.redirect("/login.html?error=1")
        token = secrets.token_hex(8)
        SESSIONS[token] = user
        self.redirect(f"/game/play.html?skey={token}_{server}",
                      [("Set-Cookie", f"session={token}; Path=/; HttpOnly")])

    def login_of(self, key):
        """The player and server of a login key TOKEN_SERVER (the launcher may put an S in front)."""
        match = re.fullmatch(r"S?([0-9a-f]{16})_(\w+)", key or "")
        if match is None or match[1] not in SESSIONS or match[2] not in SERVERS:
            return None, None
        return SESSIONS[match[1]], match[2]

    def game_page(self, query):
        user, server = self.login_of(query.get("skey"))
        if user is None:
            return self.redirect("/login.html?expired=1")
        # libmd5 is the loader's resource digest (vexel digest --bare), not its plain MD5.
        digest = (Path(self.options.data) / "loader" / "vexel3d.lod.digest").read_text().strip()
        name, sky = SERVERS[server]
        params = [("libmd5", digest), ("liburl", self.options.base + "/loader/vexel3d.lod"), ("size", "64"),
                  ("param1", f"sky={sky}"), ("param2", "stars=12"), ("param3", f"player={user}"),
                  ("param4", f"server={server}")]
        body = "".join(f'  <param name="{n}" value="{html.escape(v)}">\n' for n, v in params)
        page = f"<!doctype html>\n<title>{html.escape(name)}</title>\n<object id=\"game\">\n{body}</object>\n"
        self.send(200, page.encode())

    def server_info(self, query):
        key = query.get("skey", "")
        template = self.options.platform + self.options.game_key + key + self.options.types + self.options.secret
        if query.get("sign", "").lower() != hashlib.md5(template.encode()).hexdigest():
            return self.send(403, b'{"errno":"1","message":"bad sign"}', "application/json")
        user, server = self.login_of(key)
        if user is None:
            return self.send(200, b'{"errno":"2","message":"no such login"}', "application/json")
        token = key.lstrip("S").split("_")[0]
        servers = [{"server_name": name, "server_url": f"{self.options.base}/game/play.html?skey={token}_{sid}"}
                   for sid, (name, _) in SERVERS.items()]
        answer = {"errno": "0", "data": {"user_name": user, "server_name": SERVERS[server][0],
                                         "logout_url": self.options.base + "/login.html",
                                         "servers": servers}}
        # json.dumps writes ", " between the servers: the launcher takes any JSON whitespace there.
        self.send(200, json.dumps(answer, ensure_ascii=True).encode(), "application/json")

    def channel(self, query):
        print(f"channel eno={query.get('eno', '')} mac={query.get('mac', '')}", flush=True)
        self.send(200, b"ok\n", "text/plain")


def main():
    options = parse_arguments()
    options.base = options.base.rstrip("/")
    options.secret = ""
    if options.secret_file:
        options.secret = Path(options.secret_file).read_text().splitlines()[0].strip()
    Site.options = options
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Site)
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

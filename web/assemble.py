#!/usr/bin/env python3
"""Puts the page together into one file that needs nothing else: the tool's
module with the ZIP writer and the worker as the worker's source, the texts,
the ZIP writer and the page's script inline.  The module's wasm is taken out
of its data: URL (the page's CSP blocks the module's fetch of it) into
ORUM_WASM, base64, which the worker compiles once for all its runs.

    assemble.py WEB_DIR MODULE_JS OUT_HTML
"""
import json
import re
import sys
from pathlib import Path


def js_string(text):
    """`text` as a JavaScript string literal that cannot end a <script>."""
    return json.dumps(text).replace("</", "<\\/").replace("<!--", "<\\!--")


WASM_URL = re.compile(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"')


def main(web, module_js, out):
    web = Path(web)
    module = Path(module_js).read_text()
    found = WASM_URL.findall(module)
    if len(found) != 1:
        sys.exit("assemble.py: the module holds its wasm %d times" % len(found))
    module = WASM_URL.sub('"data:application/octet-stream;base64,"', module)
    worker = "\n".join(["const ORUM_WASM = " + js_string(found[0]) + ";", module,
                        (web / "zip.js").read_text(), (web / "worker.js").read_text()])
    script = "\n".join([
        "const WORKER_SOURCE = " + js_string(worker) + ";",
        (web / "texts.js").read_text(),
        (web / "zip.js").read_text(),
        (web / "page.js").read_text(),
    ])
    page = (web / "page.html").read_text()
    for mark, text in (("/*STYLE*/", (web / "page.css").read_text()), ("/*SCRIPT*/", script)):
        if page.count(mark) != 1:
            sys.exit("assemble.py: page.html holds %s %d times" % (mark, page.count(mark)))
        page = page.replace(mark, text.replace("</script", "<\\/script"))
    Path(out).write_text(page)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])

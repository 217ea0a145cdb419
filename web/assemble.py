#!/usr/bin/env python3
"""Puts the page together into one file that needs nothing else: the tool's
module (its wasm inside it) with the ZIP writer and the worker as the
worker's source, the texts, the ZIP writer and the page's script inline.

    assemble.py WEB_DIR MODULE_JS OUT_HTML
"""
import json
import sys
from pathlib import Path


def js_string(text):
    """`text` as a JavaScript string literal that cannot end a <script>."""
    return json.dumps(text).replace("</", "<\\/").replace("<!--", "<\\!--")


def main(web, module_js, out):
    web = Path(web)
    worker = "\n".join([Path(module_js).read_text(), (web / "zip.js").read_text(),
                        (web / "worker.js").read_text()])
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

"""Checks the links of a built HTML site: every link and picture that stays
inside the site must name a file that exists, and every #anchor an id or name
in the page it points to. Links to other hosts are not followed (the machines
that build the site reach none).

usage: python tools/check_site_links.py SITE_FOLDER
"""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("id", "name"):
            if attrs.get(key):
                self.anchors.add(attrs[key])
        for key in ("href", "src"):
            if attrs.get(key) is not None and not (tag == "a" and key == "name"):
                self.links.append((tag, attrs[key]))


def parse(path):
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    return page


def main(site):
    site = os.path.abspath(site)
    pages = {}
    for folder, subfolders, files in os.walk(site):
        # _static holds the theme's assets, among them templates that are no pages.
        subfolders[:] = [d for d in subfolders if not (folder == site and d == "_static")]
        for name in files:
            if name.endswith(".html"):
                path = os.path.join(folder, name)
                pages[path] = parse(path)
    broken = []
    checked = 0
    for path, page in sorted(pages.items()):
        for tag, link in page.links:
            parts = urlsplit(link)
            if parts.scheme or parts.netloc or link.startswith(("mailto:", "javascript:", "data:")):
                continue
            checked += 1
            target = os.path.normpath(os.path.join(os.path.dirname(path), unquote(parts.path))) \
                if parts.path else path
            if os.path.isdir(target):
                target = os.path.join(target, "index.html")
            where = os.path.relpath(path, site)
            if not target.startswith(site + os.sep) and target != site:
                broken.append(f"{where}: {link} leaves the site")
            elif not os.path.exists(target):
                broken.append(f"{where}: {link} names no file")
            elif parts.fragment and target.endswith(".html"):
                anchors = pages[target].anchors if target in pages else parse(target).anchors
                if unquote(parts.fragment) not in anchors:
                    broken.append(f"{where}: {link} names no anchor of {os.path.relpath(target, site)}")
    for line in broken:
        print(line)
    print(f"links: {checked} links of {len(pages)} pages checked, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "docs/_build/html"))

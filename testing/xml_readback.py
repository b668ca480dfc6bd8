#!/usr/bin/env python3
"""Reads XML documents back with a strict parser independent of the logging library.

Standard input: a JSON array of texts, each one XML document. Standard output: a JSON array with,
for each document, {"ok": true, "tree": ELEMENT} or {"ok": false, "error": TEXT}, where ELEMENT is
{"tag": ..., "attrib": {...}, "text": ..., "children": [ELEMENT, ...]} ("text" is the element's
own text before its first child, "" when none). Used by the XML layout tests, one run per test.
"""
import json
import sys
import xml.etree.ElementTree as ElementTree


def element_to_dict(element):
    return {
        "tag": element.tag,
        "attrib": dict(element.attrib),
        "text": element.text or "",
        "children": [element_to_dict(child) for child in element],
    }


def main():
    documents = json.load(sys.stdin)
    results = []
    for document in documents:
        try:
            results.append({"ok": True, "tree": element_to_dict(ElementTree.fromstring(document))})
        except ElementTree.ParseError as error:
            results.append({"ok": False, "error": str(error)})
    json.dump(results, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())

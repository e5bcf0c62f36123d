#!/usr/bin/env python3
# The reference reading of a Steam registry.vdf by the python vdf module, as its
# users read a file: bytes decoded (UTF-16 when it has its mark, else UTF-8 with
# bad bytes replaced), line ends made plain as text mode does, then vdf.loads.
# Each line of standard input is {"file", "key", "name"}; each answer line is
# {"value": text or null} or {"error": why the module refused the file}.
# Keys are looked up without regard to ASCII case, every section of the name in
# turn, the first value found winning; an empty text counts as no value.
import json
import sys

import vdf


def decode(data):
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        text = data.decode("utf-16", "replace")
    else:
        text = data.decode("utf-8", "replace")
    return text.replace("\r\n", "\n").replace("\r", "\n")


def find(node, path, name):
    for key, value in node.items():
        if not path:
            if isinstance(value, str) and key.lower() == name.lower():
                return value
            continue
        if isinstance(value, dict) and key.lower() == path[0].lower():
            found = find(value, path[1:], name)
            if found is not None:
                return found
    return None


for line in sys.stdin:
    ask = json.loads(line)
    try:
        with open(ask["file"], "rb") as f:
            tree = vdf.loads(decode(f.read()))
    except Exception as e:  # the module's refusal is the answer
        print(json.dumps({"error": str(e)}))
        continue
    path = ["Registry", "HKCU"] + [p for p in ask["key"].split("\\") if p]
    value = find(tree, path, ask["name"])
    print(json.dumps({"value": value or None}))

"""Reads an export with Debian's PyYAML and python-dotenv for the interoperability test.

usage: python_readers.py yaml|dotenv|dotenv-literal FILE

Prints one JSON object from key to what the reader gave: {"text": ...} for a text, {"int": "..."}
for an integer, {"other": "<type>"} for anything else. "dotenv-literal" reads without expanding
${NAME} references.
"""
import json
import sys

import dotenv
import yaml


def describe(value):
    if isinstance(value, str):
        return {"text": value}
    if isinstance(value, int) and not isinstance(value, bool):
        return {"int": str(value)}
    return {"other": type(value).__name__}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    # Both read the file as their users do (text mode, universal newlines).
    if kind == "yaml":
        with open(path, encoding="utf-8") as f:
            values = yaml.safe_load(f) or {}
    else:
        values = dotenv.dotenv_values(path, interpolate=(kind == "dotenv"), encoding="utf-8")
    json.dump({str(k): describe(v) for k, v in values.items()}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The interface compiler: turns one interface description (.idl) into a C++ header,
type data for the type-library run time, a JSON listing, and optionally a C++ source
that embeds the type data in a shared library. Errors go to stderr as
"file:line: error: what" and the exit status is 1; nothing is written then.

    idlc.py INPUT.idl [-I DIR]... [--header OUT.h] [--typedata OUT.xml]
            [--listing OUT.json] [--embed OUT.cpp] [--totals TABLE]
"""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from idl import emit_embed, emit_header, emit_listing, emit_typedata, totals  # noqa: E402
from idl.errors import IdlError  # noqa: E402
from idl.resolve import Compiler  # noqa: E402


def write_all(outputs):
    """Writes every output through a temporary file renamed into place."""
    for path, text in outputs:
        folder = os.path.dirname(os.path.abspath(path))
        os.makedirs(folder, exist_ok=True)
        fd, tmp = tempfile.mkstemp(dir=folder, prefix=".idlc-")
        try:
            with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
            os.replace(tmp, path)
        except BaseException:
            if os.path.exists(tmp):
                os.unlink(tmp)
            raise


def main(argv=None):
    ap = argparse.ArgumentParser(description="Compile an interface description.")
    ap.add_argument("input", help="the .idl file")
    ap.add_argument("-I", dest="include", action="append", default=[],
                    help="folder searched for imported descriptions (importlib(\"X.dll\") -> X.idl)")
    ap.add_argument("--header", help="write the C++ header here")
    ap.add_argument("--typedata", help="write the type data (XML) here")
    ap.add_argument("--listing", help="write the JSON listing here")
    ap.add_argument("--embed", help="write a C++ source embedding the type data here")
    ap.add_argument("--totals", action="append", default=[], help="check the counts of this table")
    args = ap.parse_args(argv)

    compiler = Compiler(args.include)
    try:
        lib = compiler.compile(args.input)
        problems = []
        for table in args.totals:
            problems += totals.check(lib, table)
        if problems:
            for p in problems:
                print(p, file=sys.stderr)
            return 1
        outputs = []
        if args.header:
            outputs.append((args.header, emit_header.emit(lib)))
            outputs.append((slots_path(args.header), emit_header.emit_slots(lib)))
        typedata = emit_typedata.emit(lib, compiler.stdole) if (args.typedata or args.embed) else None
        if args.typedata:
            outputs.append((args.typedata, typedata))
        if args.embed:
            outputs.append((args.embed, emit_embed.emit(lib, typedata)))
        if args.listing:
            outputs.append((args.listing, emit_listing.emit(lib)))
    except IdlError as e:
        print(e, file=sys.stderr)
        return 1
    write_all(outputs)
    return 0


def slots_path(header):
    """The slot tables go beside the header: idl/X.h -> idl/X.slots.h."""
    base = header[:-2] if header.endswith(".h") else header
    return base + ".slots.h"


if __name__ == "__main__":
    sys.exit(main())

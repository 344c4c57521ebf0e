#!/usr/bin/env python3
"""Checks the -J lines of OPUS files against -L, -C and the files' own bytes.

Usage: json_check.py QUORIX [OPTION ...] -- FILE ...

Runs `QUORIX OPTION... -J FILE...` once and parses every line of its standard
output with Python's json module (strict UTF-8, one line per file, in order);
then, for each file, `QUORIX OPTION... -L FILE` and `QUORIX OPTION... -C FILE`,
and checks:
  - the blocks against the -L dump: type, description lines, length, offset, and
    every item in -L's text (integers exactly, REAL64 printed as -L prints it,
    texts as Latin-1);
  - every parameter value against the file's bytes, read here by a walk of its
    own: integers and doubles bit for bit;
  - result and error against -L's status and messages (the first block that
    ends past the end of the file before the others), else -C's;
  - past_end on exactly the blocks that end past the end of the file;
  - the loaded values against the -C listing of the spectrum that the line
    chose (each file chooses its own) and against that spectrum's parameters
    (exactly);
  - standard error: the line that says no site was given (when none of -S, -n,
    -w, -e is), one line "FILE: ERROR" per failed file, and the run's status
    the last failed file's result.
Prints every mismatch and exits 1 when there was one; 0 with a summary otherwise.
"""
import json
import re
import struct
import subprocess
import sys

failures = []


def fail(where, what):
    failures.append(f"{where}: {what}")


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return p.returncode, p.stdout, p.stderr


# ---- -L -------------------------------------------------------------------------------
EQ = b"=" * 57 + b"\n"
HY = b"-" * 57 + b"\n"
ITEM = re.compile(rb"^     (.{0,4}?)\((INT32|REAL64|STRING|ENUM|ENUM_CHAR|END)\): ?(.*)$", re.S)


def parse_dump(out):
    """The blocks of a -L dump: dicts of type, kind, length, offset, items."""
    if out.startswith(b"\0\0\0\0"):
        out = out[4:]
    blocks = []
    for section in out.split(EQ)[1:]:
        head, _, body = section.partition(HY)
        lines = head.split(b"\n")
        m = re.match(rb"Block Type = ([0-9A-F]+) hex \((-?\d+)\) $", lines[0])
        kind = [l[6:].decode("latin-1") for l in lines[1:] if l.startswith(b"      ")]
        length = int(re.search(rb"   Length: (-?\d+) 4-byte-words", head).group(1))
        pointer = int(re.search(rb"   Pointer: ([0-9A-F]+) hex", head).group(1), 16)
        items = []
        for line in body.split(b"\n"):
            # An item of a type without a value leaves its name unfinished: the
            # next item follows on the same line.
            while line.startswith(b"     "):
                mi = ITEM.match(line)
                if mi is not None:
                    items.append((mi.group(1), mi.group(2).decode(), mi.group(3)))
                    break
                end = line.find(b"     ", 5)
                end = len(line) if end < 0 else end
                items.append((line[5:end], None, None))
                line = line[end:]
        blocks.append({"type": int(m.group(2)), "kind": kind, "length": length,
                       "offset": pointer, "items": items})
    return blocks


def dump_text(kind, value):
    """The text -L prints for a JSON value of an item of `kind`."""
    if kind == "INT32":
        return str(value).encode()
    if kind == "REAL64":
        return None if value is None else ("%f" % value).encode()
    return value.encode("latin-1")


def split_items(items):
    """Items in file order (END left out) as the line holds them: the first of
    each name in params, the later ones in repeated."""
    params, repeated = {}, []
    for name, value in items:
        if name in params:
            repeated.append({"name": name, "value": value})
        else:
            params[name] = value
    return params, repeated


# ---- The file's own bytes -----------------------------------------------------------------
def wrap32(v):
    return (v + 2**31) % 2**32 - 2**31


def walk_items(data, offset, length_bytes, order):
    """The items of a block read here from the bytes: (name, value) in file order
    up to END, stopping before the first item whose value cannot be read. Each
    item takes 8 + 2 x length bytes of the block, and the next one is read
    there; a number is read from the start of its value, and an item of
    negative length stops the walk."""
    items = []
    remaining = length_bytes
    pos = offset
    while remaining > 0:
        if pos < 0 or pos + 8 > len(data):
            break
        name = data[pos:pos + 4].split(b"\0")[0].decode("latin-1")
        typ, words = struct.unpack(order + "hh", data[pos + 4:pos + 8])
        if name == "END" or words < 0:
            break
        start = pos
        pos += 8
        size = {0: 4, 1: 8, 2: 2 * words, 3: 2 * words, 4: 2 * words}.get(typ)
        value = None
        if size is not None:
            if size > remaining - 8 or size < 0 or pos + size > len(data):
                break
            chunk = data[pos:pos + size]
            if typ == 0:
                value = struct.unpack(order + "i", chunk)[0]
            elif typ == 1:
                value = struct.unpack(order + "d", chunk)[0]
                if value != value or value in (float("inf"), float("-inf")):
                    value = None
            else:
                value = chunk.split(b"\0")[0].decode("latin-1")
        pos = start + 8 + 2 * words
        items.append((name, value))
        remaining = wrap32(remaining - (2 * words + 8))
    return items


# ---- -C ---------------------------------------------------------------------------------
def listing_numbers(err, label):
    """The numbers of the listing's last line of `label` (the interferogram's
    come before the spectrum's), as texts."""
    m = re.findall(re.escape(label).encode() + rb" *:  (.*)\n", err)
    return None if not m else [x.decode() for x in m[-1].split()]


KINDS = {"IFGM": 2071, "PHAS": 3095, "EMIS": 11295, "SNGC": 1047, "TRAN": 5151,
         "SNG2": 33815, "IFG2": 34839}


def first_block(line, code):
    for b in line["blocks"][1:]:
        if b["type"] & 0x3FFFFFFF == code and "params" in b:
            return b
    return None


def check_loaded(where, line, err, options):
    def near(label, index, fmt, value):
        got = listing_numbers(err, label)
        if got is None:
            fail(where, f"-C has no line {label}")
        elif value is None or fmt % value != got[index]:
            fail(where, f"{label} [{index}]: -J {value!r}, -C {got[index]}")

    near("FXV, LXV, NPT", 0, "%.4f", line["fxv"])
    near("FXV, LXV, NPT", 1, "%.4f", line["lxv"])
    near("FXV, LXV, NPT", 2, "%d", line["npt"])
    near("MNY, MXY, CSF", 2, "%.1f", line["csf"])
    near("RES, LFW, HFW", 0, "%.6f", line["resolution"])
    near("N Lat, W Lon, Alt", 0, "%.2f", line["site"]["lat"])
    near("N Lat, W Lon, Alt", 1, "%.2f", line["site"]["lon_west"])
    near("N Lat, W Lon, Alt", 2, "%.1f", line["site"]["alt_m"])
    near("S Azi, S Zen, RoE", 0, "%.4f", line["sun"]["azimuth"])
    near("S Azi, S Zen, RoE", 1, "%.4f", line["sun"]["zenith"])
    near("S Azi, S Zen, RoE", 2, "%.4f", line["sun"]["earth_radius_km"])
    if line["fov_mrad"] is not None:
        near("FOV, FOC, ABP", 0, "%.4f", line["fov_mrad"])
    m = re.search(rb"Corrected UTC Date Time from Phase block: (.*)\n", err)
    u = re.fullmatch(r"(-?\d+)-(\d+)-(\d+)T(\d+):(\d+):([0-9.e+-]+)Z", line["utc"] or "")
    if m is None or u is None:
        fail(where, f"utc {line['utc']!r} or the -C line is missing")
    else:
        y, mo, d, h, mi = (int(u.group(i)) for i in range(1, 6))
        text = "%02d/%02d/%02d\t%02d:%02d:%02.0f" % (mo, d, y, h, mi, float(u.group(6)))
        if text.encode() != m.group(1):
            fail(where, f"utc {line['utc']} reads {text!r}, -C {m.group(1)!r}")
    # The offset applied: -u's hours in whole seconds, else minus the zone that
    # the listing names as the one of TIM, else none.
    offset = 0
    z = re.search(rb"Time zone of TIM       :  (?:GMT|UTC)([+-])(\d{1,2})(?::(\d\d))?\n", err)
    if z is not None:
        sign = -1 if z.group(1) == b"+" else 1
        offset = sign * (int(z.group(2)) * 3600 + int(z.group(3) or 0) * 60)
    for o in options:
        if o.startswith("-u"):
            offset = round(float(o[2:]) * 3600)
    if line["utc_offset_s"] != offset:
        fail(where, f"utc_offset_s {line['utc_offset_s']}, expected {offset}")
    # The chosen spectrum's values are its parameters', exactly (when the walk
    # found the directory).
    if not line["blocks"]:
        return
    block = first_block(line, KINDS.get(line["spectrum"], -1))
    if block is None:
        fail(where, f"no parameter block of {line['spectrum']}")
        return
    p = block["params"]
    for key, name in (("npt", "NPT"), ("fxv", "FXV"), ("lxv", "LXV"), ("csf", "CSF")):
        if name in p and p[name] != line[key]:
            fail(where, f"{key} {line[key]!r} differs from {name} {p[name]!r}")
    acq = first_block(line, 48)
    if acq is not None and "RES" in acq["params"] and acq["params"]["RES"] != line["resolution"]:
        fail(where, f"resolution {line['resolution']!r} differs from RES")


# ---- One file -------------------------------------------------------------------------------
PAST_END = " ends past the end of the file: "
NO_SITE = ("*No observing site given (-S, or -n, -w and -e): the sun is computed for "
           "0 N, 0 W, 0 m\n")


def check_file(quorix, options, name, line, choose):
    where = name
    order = ">" if "-s" in options and sys.byteorder == "little" else "<"
    if "-s" not in options and sys.byteorder == "big":
        order = ">"
    if line.get("file") != name:
        fail(where, f"file is {line.get('file')!r}")
    want_order = "big" if order == ">" else "little"
    if line["byte_order"] != want_order:
        fail(where, f"byte_order {line['byte_order']}")
    l_status, l_out, l_err = run([quorix] + options + ["-L", name])
    # Without a name each file chooses its own kind, interferograms included;
    # -C is asked for that kind.
    named = ["-R" + line["spectrum"]] if choose and "spectrum" in line else []
    c_status, c_out, c_err = run([quorix] + options + named + ["-C", name])

    # Result and error: -L's failure first, else -C's.
    l_reasons = [x for x in l_err.decode("latin-1").split("\n")
                 if x and not x.startswith(("number of blocks", "Unexpected item type",
                                            "in blocktype", "fopen call"))]
    if l_status != 0:
        if line["result"] != l_status:
            fail(where, f"result {line['result']}, -L ended with {l_status}")
        elif l_status == 3:
            past = [x for x in l_reasons if PAST_END in x]
            want = past[0] if past else l_reasons[0]
            if line["error"] != want:
                fail(where, f"error {line['error']!r}, -L said {want!r}")
    elif line["result"] != c_status:
        fail(where, f"result {line['result']}, -C ended with {c_status}")
    if (line["result"] == 0) != (line["error"] is None):
        fail(where, f"result {line['result']} with error {line['error']!r}")
    loaded = "spectrum" in line
    if loaded != (c_status == 0):
        fail(where, f"loaded values {'present' if loaded else 'absent'}, -C ended with {c_status}")
    if loaded:
        check_loaded(where, line, c_err, options)

    # Blocks against -L.
    dump = parse_dump(l_out) if l_status in (0, 3) else []
    if len(dump) != len(line["blocks"]):
        fail(where, f"{len(line['blocks'])} blocks, -L has {len(dump)}")
    try:
        data = open(name, "rb").read()
    except OSError:
        data = b""
    for i, (b, d) in enumerate(zip(line["blocks"], dump)):
        at = f"block {i}"
        past = data != b"" and b["offset"] + 4 * b["length"] > len(data)
        if b.get("past_end", False) != past:
            fail(where, f"{at}: past_end {b.get('past_end')!r}, the block ends at "
                        f"{b['offset'] + 4 * b['length']} of {len(data)} bytes")
        for key in ("type", "kind", "length", "offset"):
            if b[key] != d[key]:
                fail(where, f"{at} {key}: {b[key]!r}, -L {d[key]!r}")
        items = [(n.decode("latin-1"), k, v) for n, k, v in d["items"] if n != b"END"]
        if "params" not in b:
            if items:
                fail(where, f"{at}: -L lists items, -J none")
            continue
        listed = list(b["params"].items()) + [(r["name"], r["value"]) for r in b["repeated"]]
        # -L still prints the item that could not be read, with 0 or an empty text.
        if len(items) == len(listed) + 1 and line["result"] == 3:
            items = items[:-1]
        if len(items) != len(listed):
            fail(where, f"{at}: {len(listed)} items, -L {len(items)}")
            continue
        firsts, later = split_items([(n, (k, t)) for n, k, t in items])
        if list(firsts) != list(b["params"]):
            fail(where, f"{at}: names {list(b['params'])}, -L {list(firsts)}")
            continue
        pairs = [(b["params"][n], firsts[n], n) for n in firsts]
        pairs += [(r["value"], x["value"], r["name"]) for r, x in zip(b["repeated"], later)]
        if [r["name"] for r in b["repeated"]] != [x["name"] for x in later]:
            fail(where, f"{at}: repeated names differ from -L")
        for value, (kind, text), name_ in pairs:
            if kind is None:
                if value is not None:
                    fail(where, f"{at}: {name_} has no value in -L, {value!r} in -J")
            elif kind == "REAL64" and value is None:
                if text.lstrip(b"-") not in (b"nan", b"inf"):
                    fail(where, f"{at}: {name_} null, -L {text!r}")
            elif dump_text(kind, value) != text:
                fail(where, f"{at}: {name_} {value!r}, -L {text!r}")
        # Bit for bit against the bytes, read by this script's own walk.
        own = walk_items(data, b["offset"], wrap32(b["length"] * 4), order)
        own_params, own_repeated = split_items(own)
        if list(own_params.items()) != list(b["params"].items()) or own_repeated != b["repeated"]:
            fail(where, f"{at}: values differ from the file's bytes: {own}")
        for key, value in b["params"].items():
            if isinstance(value, float) and struct.pack("<d", value) != struct.pack(
                    "<d", own_params[key]):
                fail(where, f"{at}: {key} {value!r} is not the file's double")


def main(argv):
    quorix = argv[1]
    sep = argv.index("--")
    options, files = argv[2:sep], argv[sep + 1:]
    status, out, err = run([quorix] + options + ["-J"] + files)
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        print(f"json_check: standard output is no UTF-8: {e}")
        return 1
    if not text.endswith("\n") and files:
        fail("output", "does not end with a line end")
    lines = text.split("\n")[:-1]
    if len(lines) != len(files):
        fail("output", f"{len(lines)} lines for {len(files)} files")
    sited = any(o.startswith(("-S", "-n", "-w", "-e")) for o in options)
    want_err, last_failed = ([] if sited else [NO_SITE]), 0
    choose = not any(o.startswith(("-R", "-F")) for o in options)
    for name, raw in zip(files, lines):
        try:
            line = json.loads(raw)
        except json.JSONDecodeError as e:
            fail(name, f"not JSON: {e}: {raw[:200]}")
            continue
        if not isinstance(line, dict):
            fail(name, "not an object")
            continue
        if line["result"] != 0:
            want_err.append(f"{name}: {line['error']}\n")
            last_failed = line["result"]
        check_file(quorix, options, name, line, choose)
    if err.decode("latin-1") != "".join(want_err):
        fail("standard error", f"{err!r}, expected {''.join(want_err)!r}")
    if status != last_failed:
        fail("status", f"{status}, expected {last_failed}")
    for f in failures:
        print("json_check:", f)
    if failures:
        return 1
    print(f"json_check: {len(files)} files, every line parsed and equal to -L, -C and the bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

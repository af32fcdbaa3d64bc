#!/usr/bin/env python3
"""Counts the methods and fields each class of the game declares itself.

Every class and struct defined in game/**/*.h and game/**/*.cpp (nested ones
too, each on its own) is read from its body: what it inherits is not
counted, only what its own braces declare.

  - a method is a member declaration with a parameter list: functions,
    constructors, destructors and operators, declared or defined in the
    body, virtual or static, defaulted or deleted;
  - a field is a data member: every declarator of a member declaration
    without a parameter list ("int a, b;" is two), static data too, but not
    the named constants (static constexpr / static const / enum values);
  - not counted: access labels, using and typedef lines, friends,
    static_assert, nested types (counted as classes of their own) and
    macro lines without a semicolon (KYR_NODE_CLASS(...)).

Prints one row per class, "methods  fields  Class  file:line", sorted by
methods then fields, largest first (--sort fields sorts by fields first;
--top N prints only the first N rows).

--max-methods M and --max-fields F: the rows above either limit are marked
with "*" and the exit status is 1 when any class is above one, else 0.
--allowed FILE names classes still allowed above the limits, one per line
("Class  reason"; # starts a comment): they are printed but do not fail,
and an allowed class that is within the limits fails as stale, so the
list only shrinks.
--root names the checkout (default: the folder above this script);
--folder the folder below it to read (default game).
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp")
CLASS_HEAD = re.compile(r"\b(class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\s*\([^)]*\)\s*)?([A-Za-z_]\w*)")
# A macro's name: capitals with an underscore (KYR_NODE_CLASS).
MACRO_LINE = re.compile(r"^[A-Z][A-Z0-9]*_[A-Z0-9_]*\s*\(")


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked (line
    breaks kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delimiter = text[i + 2:k]
            j = text.find(")" + delimiter + '"', k)
            j = n if j < 0 else j + len(delimiter) + 2
            out.append('""' + "".join("\n" for ch in text[i:j] if ch == "\n"))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_preprocessor(text):
    lines = text.split("\n")
    out = []
    continued = False
    for line in lines:
        if continued or line.lstrip().startswith("#"):
            continued = line.endswith("\\")
            out.append("")
        else:
            out.append(line)
    return "\n".join(out)


def matching(text, start, opening, closing):
    """The index just past the bracket that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def top_level(text):
    """The text with everything inside (), [], {} and template <> blanked,
    the outer brackets kept."""
    out = []
    depth = 0
    for c in text:
        if c in "([{":
            if depth == 0:
                out.append(c)
            depth += 1
        elif c in ")]}":
            depth = max(0, depth - 1)
            if depth == 0:
                out.append(c)
        elif depth == 0:
            out.append(c)
    return "".join(out)


def strip_template_arguments(text):
    """The text without its template argument lists (std::map<int, int>),
    so their commas and parentheses do not count."""
    if "operator" in text:
        return text
    previous = None
    while previous != text:
        previous = text
        text = re.sub(r"<[^<>;=]*>", "", text)
    return text


def classify(declaration):
    """('method'|'field'|None, count) for one member declaration's text."""
    text = " ".join(declaration.split())
    if not text:
        return None, 0
    text = re.sub(r"^(?:template\s*<[^;{]*?>\s*)+", "", text)
    text = re.sub(r"\[\[[^\]]*\]\]\s*", "", text)
    words = re.findall(r"[A-Za-z_]\w*", text)
    if not words:
        return None, 0
    first = words[0]
    if first in ("using", "typedef", "friend", "static_assert", "namespace"):
        return None, 0
    if first in ("enum",):
        return None, 0
    flat = strip_template_arguments(top_level(text))
    before_init = re.split(r"=|\{", flat, maxsplit=1)[0]
    if "(" in before_init:
        # A parameter list before any initialiser: a function, unless it is
        # a field whose type is a function pointer ("void (*f)(int)").
        if re.search(r"\(\s*\*", text.split("=")[0]) and "operator" not in text:
            return "field", 1
        return "method", 1
    if re.search(r"\bstatic\s+(?:inline\s+)?(?:constexpr|const)\b", text) or re.search(r"\bconstexpr\b", text):
        return None, 0
    # Data: one field per top-level comma-separated declarator.
    return "field", flat.count(",") + 1


def scan_body(text, body_start, body_end, name, path, line_of, results, prefix):
    """Counts the members of one class body, recursing into nested classes."""
    methods = fields = 0
    i = body_start
    declaration_start = i
    while i < body_end:
        c = text[i]
        if c == "{":
            head = text[declaration_start:i]
            flat_head = " ".join(head.split())
            nested = CLASS_HEAD.search(flat_head)
            close = matching(text, i, "{", "}")
            is_type = nested and not re.search(r"\(", top_level(flat_head)[: nested.start()])
            if re.match(r"^\s*(?:typedef\s+)?enum\b", head):
                is_type = "enum"
            if is_type == "enum":
                pass
            elif is_type:
                scan_body(text, i + 1, close - 1, nested.group(2), path, line_of, results, prefix + name + "::")
            else:
                kind, count = classify(head + "{")
                if kind == "method":
                    methods += 1
                elif kind == "field":
                    # A field with a brace initialiser.
                    fields += count
                    # Skip to the end of the declaration.
                    end = text.find(";", close)
                    close = end + 1 if end >= 0 and not text[close:end].strip(" \t\n,") else close
                    i = close
                    declaration_start = i
                    continue
            i = close
            # A type's body ends with its ';' (and maybe declarators).
            if is_type:
                end = text.find(";", i)
                rest = text[i:end] if end >= 0 else ""
                if end >= 0 and re.fullmatch(r"[\s\w,*&]*", rest):
                    if rest.strip():
                        fields += rest.count(",") + 1
                    i = end + 1
            declaration_start = i
            continue
        if c == "(":
            i = matching(text, i, "(", ")")
            # A macro line without a semicolon ends with its parenthesis.
            head = text[declaration_start:i].strip()
            if MACRO_LINE.match(head) and re.fullmatch(r"[A-Z][A-Z0-9]*_[A-Z0-9_]*\s*\(.*\)", head, re.S):
                following = text[i:body_end].lstrip(" \t")
                if following.startswith("\n") or following.startswith("\r"):
                    declaration_start = i
            continue
        if c == ";":
            kind, count = classify(text[declaration_start:i])
            if kind == "method":
                methods += 1
            elif kind == "field":
                fields += count
            declaration_start = i + 1
        elif c == ":":
            # Access labels.
            head = text[declaration_start:i].strip()
            if head in ("public", "private", "protected") and text[i + 1:i + 2] != ":":
                declaration_start = i + 1
        i += 1
    results.append((methods, fields, prefix + name, path, line_of(body_start)))


def scan_file(root, path, results):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
        raw = handle.read()
    text = strip_preprocessor(strip_comments_and_strings(raw))
    line_starts = [0]
    for k, ch in enumerate(text):
        if ch == "\n":
            line_starts.append(k + 1)

    def line_of(offset):
        lo, hi = 0, len(line_starts)
        while lo + 1 < hi:
            mid = (lo + hi) // 2
            if line_starts[mid] <= offset:
                lo = mid
            else:
                hi = mid
        return lo + 1

    # Top-level walk: namespaces are entered, function bodies skipped,
    # class bodies counted.
    i, n = 0, len(text)
    statement_start = 0
    while i < n:
        c = text[i]
        if c == ";":
            statement_start = i + 1
        elif c == "{":
            head = " ".join(text[statement_start:i].split())
            if re.search(r"\bnamespace\b[\w:\s]*$", head) or re.search(r'extern\s*""\s*$', head):
                statement_start = i + 1
                i += 1
                continue
            close = matching(text, i, "{", "}")
            match = None
            for candidate in CLASS_HEAD.finditer(head):
                match = candidate
                break
            flat = top_level(head)
            if (match and not re.match(r"^\s*(?:typedef\s+)?enum\b", head)
                    and "(" not in flat[: flat.find(match.group(1))] and not head.rstrip().endswith(")")):
                scan_body(text, i + 1, close - 1, match.group(2), path, line_of, results, "")
            i = close
            statement_start = i
            continue
        elif c == "}":
            statement_start = i + 1
        i += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--folder", default="game")
    parser.add_argument("--max-methods", type=int, default=None)
    parser.add_argument("--max-fields", type=int, default=None)
    parser.add_argument("--sort", choices=("methods", "fields"), default="methods")
    parser.add_argument("--top", type=int, default=None)
    parser.add_argument("--allowed", default=None)
    args = parser.parse_args()

    results = []
    top = os.path.join(args.root, args.folder)
    if not os.path.isdir(top):
        print(f"no folder {top}", file=sys.stderr)
        return 2
    for folder, _, names in os.walk(top):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                scan_file(args.root, os.path.relpath(os.path.join(folder, name), args.root), results)
    if args.sort == "methods":
        results.sort(key=lambda r: (-r[0], -r[1], r[2], r[3]))
    else:
        results.sort(key=lambda r: (-r[1], -r[0], r[2], r[3]))

    def above(row):
        return ((args.max_methods is not None and row[0] > args.max_methods)
                or (args.max_fields is not None and row[1] > args.max_fields))

    rows = results if args.top is None else results[: args.top]
    print(f"{'methods':>7} {'fields':>6}  class  file:line")
    for row in rows:
        mark = "*" if above(row) else " "
        print(f"{row[0]:7d} {row[1]:6d}{mark} {row[2]}  {row[3]}:{row[4]}")
    allowed = read_allowed(args.allowed) if args.allowed else {}
    offenders = [row for row in results if above(row)]
    failing = [row for row in offenders if row[2] not in allowed]
    print(f"{len(results)} classes; {len(offenders)} above the limits"
          + (f" (methods {args.max_methods}" if args.max_methods is not None else " (methods -")
          + (f", fields {args.max_fields})" if args.max_fields is not None else ", fields -)"))
    for row in offenders:
        if row[2] in allowed:
            print(f"allowed for now: {row[2]} ({allowed[row[2]]})")
    for row in failing:
        print(f"{row[3]}:{row[4]}: {row[2]} has {row[0]} methods and {row[1]} fields of its own", file=sys.stderr)
    names_above = {row[2] for row in offenders}
    stale = sorted(name for name in allowed if name not in names_above)
    for name in stale:
        print(f"{args.allowed}: {name} is within the limits now: take it off the list", file=sys.stderr)
    return 1 if failing or stale else 0


def read_allowed(path):
    allowed = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if line:
                name, _, reason = line.partition(" ")
                allowed[name] = reason.strip() or "no reason given"
    return allowed


if __name__ == "__main__":
    sys.exit(main())

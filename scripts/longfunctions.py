#!/usr/bin/env python3
"""Lists functions longer than a limit (default 120 lines) in C++ sources.

usage: scripts/longfunctions.py [LIMIT] [DIR...]

A rough reader: it finds a line that opens a body at brace depth 0 (or inside a
namespace) after something that looks like a signature, and counts lines until
the matching close. Good enough to find the long ones; not a parser."""
import os, re, sys

def strip(line, state):
    out = []
    i = 0
    while i < len(line):
        if state['block']:
            j = line.find('*/', i)
            if j < 0:
                return ''.join(out)
            state['block'] = False
            i = j + 2
            continue
        c = line[i]
        if line.startswith('//', i):
            break
        if line.startswith('/*', i):
            state['block'] = True
            i += 2
            continue
        if c in '"\'':
            q = c
            i += 1
            while i < len(line) and line[i] != q:
                i += 2 if line[i] == '\\' else 1
            i += 1
            out.append('""')
            continue
        out.append(c)
        i += 1
    return ''.join(out)

def scan(path, limit):
    state = {'block': False}
    depth = 0
    ns_depths = set()
    start = None
    name = None
    sig = ''
    found = []
    with open(path, errors='replace') as f:
        lines = f.readlines()
    for n, raw in enumerate(lines, 1):
        line = strip(raw, state)
        for c in line:
            if c == '{':
                outer = depth == 0 or depth in ns_depths
                if outer and start is None:
                    s = (sig + line).strip()
                    if re.search(r'\bnamespace\b', sig + line[:line.find('{')]) or re.search(r'\b(struct|class|enum|union)\b', s.split('(')[0]):
                        if re.search(r'\bnamespace\b', sig + line[:line.find('{')]):
                            ns_depths.add(depth + 1)
                        else:
                            pass
                    elif '(' in s:
                        start = n
                        m = re.findall(r'([\w:~<>]+)\s*\(', s)
                        name = m[0] if m else '?'
                        body_depth = depth + 1
                depth += 1
            elif c == '}':
                if start is not None and depth == body_depth:
                    if n - start + 1 > limit:
                        found.append((n - start + 1, path, start, name))
                    start = None
                ns_depths.discard(depth)
                depth -= 1
        if start is None:
            t = line.strip()
            if t.endswith(';') or t.endswith('}') or t == '' or t.startswith('#'):
                sig = ''
            else:
                sig += ' ' + t
    return found

limit = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1].isdigit() else 120
dirs = [a for a in sys.argv[1:] if not a.isdigit()] or ['.']
res = []
for d in dirs:
    for root, _, files in os.walk(d):
        if '/build' in root or root.startswith('./build'):
            continue
        for fn in files:
            if fn.endswith(('.cpp', '.h')):
                res += scan(os.path.join(root, fn), limit)
for length, path, start, name in sorted(res, reverse=True):
    print(f'{length:5d}  {path}:{start}  {name}')

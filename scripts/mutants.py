#!/usr/bin/env python3
"""Mutation runner: plants one mechanical fault at a time and asks the tests.

A tool to run before closing a piece of work, to see what the suite lets
through; not a CI step, and no test depends on it.

Over the C++ of the chosen layers and the GLSL in their string constants it
makes, line by line: each numeric literal scaled (x2, +1 for integers, 0 -> 1),
each comparison flipped (< <= > >= == !=), each pair of adjacent arguments of a
call swapped, each clamp/min/max dropped (the call becomes its first
argument), each early return dropped. A seeded sample of them is run one at a
time: patch the line, rebuild build/ incrementally, run the nearest tests (the
table below), and the whole plain ctest for those that survive them. The file
is restored after every mutant, also on Ctrl-C. A mutant that does not build is
"not viable", not caught.

  scripts/mutants.py --seed 7 --count 100                 # all layers
  scripts/mutants.py --seed 7 --count 20 --layers shaders,platform
  scripts/mutants.py --seed 7 --count 100 --only 3,41     # rerun two of them
  scripts/mutants.py --list --layers effects               # show, run nothing

Rebuilds and tests run niced, at --jobs (default 6). To keep working in the
tree meanwhile, run it from a copy of the tree (it mutates the tree it sits in).
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LAYERS = {
    "platform": ["platform"],
    "shaders": ["shaders"],
    "framework": ["framework", "passkit"],
    "debris": ["debris"],
    "effects": ["effects"],
    "diagnostics": ["diagnostics"],
    "host": ["host"],
    "tools": ["tools"],
}

# Nearest tests: the first pattern that matches a file's path gives the ctest
# regex run before the whole suite.
NEAREST = [
    (r"platform/time_base", r"TimeBase|FrameRules|MotionField"),
    (r"platform/(params|plugin_main|plugin_base|plugin_registry)", r"HostBoundary|PluginIdentity|Instan|ZyliRender\\.List"),
    (r"platform/(program|shader)", r"Program|DefineHeader|DriverLog|AssembledText|MainText"),
    (r"platform/", r"HostBoundary|Instan|PluginIdentity|LedFrameRender"),
    (r"shaders/common_library", r"LibraryValue|LedFrameRender|MaskField|Studio3D|EffectHooks|EffectMemory"),
    (r"shaders/field_shaders", r"MaskField|MotionField|PhysicsField|FieldTargets|RevealChange"),
    (r"shaders/memory_shaders", r"EffectMemory|MemoryPassTexts|LedFrameMemory"),
    (r"shaders/guarded_math", r"GuardedMath|SafeMath"),
    (r"shaders/", r"AssembledText|MainText|ShaderTexts|DefineHeader|LedFrameRender"),
    (r"framework/mask_field", r"MaskField|FieldTargets"),
    (r"framework/motion_field", r"MotionField|RevealChange"),
    (r"framework/physics_field", r"PhysicsField|PhysicsStep|GenericInertia"),
    (r"framework/fx_base|effects/led_frame/imag_ledframe", r"PluginIdentity|HostBoundary|LedFrameRender"),
    (r"framework/fx_render", r"Perf|LedFrameRender|HostBoundary|EffectHooks"),
    (r"effects/posterize/", r"Posterize"),
    (r"framework/input_stabiliser", r"InputStabiliser"),
    (r"framework/frame_rules", r"FrameRules"),
    (r"framework/(echo_history|state_pass|pre_pass)", r"EffectMemory|MemorySizes"),
    (r"framework/main_variants", r"ProgramVariants|GenericInertia|SlidingFigure|Studio3D|RevealChange"),
    (r"passkit/shared_target_pool", r"Instances|TwoInstances|FieldTargets"),
    (r"passkit/", r"LedFrameRender|Studio3D|FieldTargets|EffectHooks|FrameRules|EffectMemory|InputStabiliser"),
    (r"framework/", r"LedFrameRender|Studio3D|FieldTargets|EffectHooks|FrameRules|EffectMemory|InputStabiliser"),
    (r"debris/", r"Debris"),
    (r"effects/", r"LedFrameRender|Studio3D|Volume3D|ProgramVariants"),
    (r"diagnostics/", r"Perf"),
    (r"host/", r"Harness|HostBoundary|ForeignPlugin|DriverLog|PluginExports|InputPicture"),
    (r"tools/zyli-live/", r"ZyliLive|ProgramVariantsLive"),
    (r"tools/", r"ZyliRender|ZyliLive"),
]

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "decltype",
            "alignof", "static_assert", "defined", "static_cast", "reinterpret_cast",
            "const_cast", "__attribute__"}
DROPPED_CALLS = ("std::clamp", "std::min", "std::max", "clamp", "min", "max")
NUMBER = re.compile(r"(?<![\w.])((?:\d+\.\d*|\.\d+)(?:[eE][+-]?\d+)?|\d+[eE][+-]?\d+|\d+)([fFuUlL]*)(?![\w.])")
COMPARISON = re.compile(r"(?<=[\w)\]\s])(<=|>=|==|!=| < | > )(?=[\s\w(\-!.])")
FLIPS = {"<=": ["<", ">"], ">=": [">", "<"], "==": ["!="], "!=": ["=="], " < ": [" <= ", " > "],
         " > ": [" >= ", " < "]}
DECLARATION = re.compile(r"^\s*(const\s+)?[\w:<>]+[\s&*]+\w+\s*(=.*)?$")

def code_mask(lines):
    """Per line, the text with comments, includes and plain string literals
    blanked (same length), so that only code is mutated. Raw strings hold the
    GLSL: their text counts as code."""
    masked, in_raw, raw_end, in_block, branches = [], False, None, False, []
    for line in lines:
        out, i = list(line), 0
        directive = line.strip() if not in_raw and line.lstrip().startswith("#") else ""
        if directive:
            # Code only the Windows build compiles cannot fail a test here.
            word = re.match(r"#\s*(\w+)", directive)
            word = word.group(1) if word else ""
            if word in ("if", "ifdef", "ifndef"):
                windows = "_WIN32" in directive
                negated = word == "ifndef" or "!" in directive
                branches.append("other" if not windows else ("notwin" if negated else "win"))
            elif word == "else" and branches:
                branches[-1] = {"win": "notwin", "notwin": "win"}.get(branches[-1], "other")
            elif word == "endif" and branches:
                branches.pop()
        if directive or "win" in branches:
            masked.append(" " * len(line))
            continue
        while i < len(line):
            if in_block:
                end = line.find("*/", i)
                stop = len(line) if end < 0 else end + 2
                out[i:stop] = " " * (stop - i)
                in_block, i = end < 0, stop
            elif in_raw:
                end = line.find(raw_end, i)
                if end < 0:
                    comment = line.find("//", i)
                    if comment >= 0:
                        out[comment:] = " " * (len(line) - comment)
                    break
                comment = line.find("//", i, end)
                if comment >= 0:
                    out[comment:end] = " " * (end - comment)
                out[end:end + len(raw_end)] = " " * len(raw_end)
                in_raw, i = False, end + len(raw_end)
            elif line.startswith("//", i):
                out[i:] = " " * (len(line) - i)
                break
            elif line.startswith("/*", i):
                in_block = True
            else:
                raw = re.match(r'R"([^(\s]*)\(', line[i:])
                if raw:
                    out[i:i + raw.end()] = " " * raw.end()
                    in_raw, raw_end, i = True, ")" + raw.group(1) + '"', i + raw.end()
                elif line[i] in "\"'":
                    quote, j = line[i], i + 1
                    while j < len(line) and line[j] != quote:
                        j += 2 if line[j] == "\\" else 1
                    out[i:j + 1] = " " * (min(j + 1, len(line)) - i)
                    i = j + 1
                else:
                    i += 1
        masked.append("".join(out))
    return masked

def scaled(text, suffix):
    if re.fullmatch(r"\d+", text):
        return str(int(text) + 1) + suffix
    value = float(text)
    new = repr(value * 2 if value != 0 else 1.0)
    return new + suffix

def call_args(code, open_at):
    """Top-level argument spans of the call whose '(' is at open_at, or None
    when it does not close on this line."""
    depth, start, spans = 0, open_at + 1, []
    for j in range(open_at, len(code)):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                spans.append((start, j))
                return spans, j
        elif c == "," and depth == 1:
            spans.append((start, j))
            start = j + 1
    return None

def mutants_of_line(path, number, line, code):
    found = []

    def add(start, end, new, what):
        found.append((path, number, line[:start] + new + line[end:], what))

    for m in NUMBER.finditer(code):
        if line[max(0, m.start() - 2):m.start()].lower() == "0x":
            continue
        add(m.start(), m.end(), scaled(m.group(1), m.group(2)), f"{m.group(0)} -> {scaled(m.group(1), m.group(2))}")
    for m in COMPARISON.finditer(code):
        if "<" in m.group(1) and re.search(r"(template|std::|\w<)", code[:m.start()]) and " < " != m.group(1):
            continue
        for new in FLIPS[m.group(1)]:
            add(m.start(), m.end(), new, f"'{m.group(1).strip()}' -> '{new.strip()}'")
    for m in re.finditer(r"((?:std::)?[A-Za-z_]\w*)\s*\(", code):
        name, open_at = m.group(1), m.end() - 1
        if name in KEYWORDS:
            continue
        parsed = call_args(code, open_at)
        if not parsed:
            continue
        spans, close = parsed
        args = [line[a:b] for a, b in spans]
        if name in DROPPED_CALLS and len(args) >= 2:
            add(m.start(), close + 1, "(" + args[0].strip() + ")", f"{name}(...) dropped, keeps its first argument")
            continue
        for k in range(len(args) - 1):
            a, b = args[k].strip(), args[k + 1].strip()
            if not a or not b or a == b or DECLARATION.match(a) or DECLARATION.match(b):
                continue
            (s1, e1), (s2, e2) = spans[k], spans[k + 1]
            swapped = line[:s1] + line[s2:e2] + "," + line[s1:e1] + line[e2:]
            found.append((path, number, swapped, f"{name}: arguments {k + 1} and {k + 2} swapped"))
    early = re.search(r"\breturn\b[^;]*;", code)
    if early and re.search(r"\bif\s*\(", code[:early.start()]):
        add(early.start(), early.end(), "{}", "early return dropped")
    return found

def early_return_lines(path, lines, masked):
    """A return alone on its line right under an if: the early return."""
    found = []
    for i in range(1, len(lines) - 1):
        if re.fullmatch(r"\s*return\b[^;]*;\s*", masked[i]) and re.match(r"\s*(\}\s*else\s+)?if\s*\(", masked[i - 1]):
            indent = re.match(r"\s*", lines[i]).group(0)
            found.append((path, i + 1, indent + ";", "early return dropped"))
    return found

def all_mutants(layers):
    result = {}
    for layer in layers:
        for folder in LAYERS[layer]:
            for base, _, files in sorted(os.walk(os.path.join(ROOT, folder))):
                for name in sorted(files):
                    if not name.endswith((".cpp", ".h")):
                        continue
                    path = os.path.relpath(os.path.join(base, name), ROOT)
                    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
                        lines = f.read().split("\n")
                    masked = code_mask(lines)
                    for i, (line, code) in enumerate(zip(lines, masked)):
                        for mutant in mutants_of_line(path, i + 1, line, code):
                            result.setdefault(layer, []).append(mutant)
                    result.setdefault(layer, []).extend(early_return_lines(path, lines, masked))
    return result

def sample(by_layer, seed, count):
    """An even share per layer (what a layer lacks goes to the others), in a
    seeded order."""
    rng = random.Random(seed)
    pools = {layer: rng.sample(ms, len(ms)) for layer, ms in sorted(by_layer.items())}
    chosen = []
    while len(chosen) < count and any(pools.values()):
        for layer in sorted(pools):
            if pools[layer] and len(chosen) < count:
                chosen.append((layer, pools[layer].pop()))
    return chosen

def run(command, timeout):
    try:
        done = subprocess.run(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, start_new_session=True)
        return done.returncode, done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        return "timeout", (e.stdout or b"").decode(errors="replace")

def nearest(path):
    for pattern, tests in NEAREST:
        if re.search(pattern, path):
            return tests
    return None

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--layers", default=",".join(LAYERS))
    parser.add_argument("--only", default="", help="comma-separated mutant numbers of the sample to run")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--build", default="build")
    parser.add_argument("--no-full", action="store_true", help="stop at the nearest tests")
    parser.add_argument("--list", action="store_true", help="print the sample, run nothing")
    args = parser.parse_args()

    layers = [name for name in args.layers.split(",") if name]
    for name in layers:
        if name not in LAYERS:
            sys.exit(f"unknown layer {name}; layers: {', '.join(LAYERS)}")
    by_layer = all_mutants(layers)
    chosen = list(enumerate(sample(by_layer, args.seed, args.count), 1))
    if args.only:
        wanted = {int(n) for n in args.only.split(",")}
        chosen = [c for c in chosen if c[0] in wanted]
    print(f"{sum(len(v) for v in by_layer.values())} mutants in {', '.join(layers)}; "
          f"running {len(chosen)} (seed {args.seed})", flush=True)
    if args.list:
        for n, (layer, (path, line_no, _, what)) in chosen:
            print(f"#{n} {layer} {path}:{line_no}: {what}")
        return

    build = ["nice", "-n", "5", "cmake", "--build", args.build, "-j", str(args.jobs)]
    ctest = ["nice", "-n", "5", "ctest", "--test-dir", args.build, "-j", str(args.jobs), "--timeout", "300"]
    code, out = run(build, 3600)
    if code != 0:
        sys.exit("the unmutated tree does not build:\n" + out[-3000:])

    # Restore on SIGTERM/SIGHUP as on Ctrl-C.
    def stop(signum, _frame):
        raise KeyboardInterrupt(signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)

    tally, survivors = {}, []
    try:
        run_sample(chosen, build, ctest, args, tally, survivors)
    except KeyboardInterrupt:
        print("interrupted: the tally covers the mutants run so far")
    report(tally, survivors)
    run(build, 3600)  # leave the build matching the tree

def run_sample(chosen, build, ctest, args, tally, survivors):
    for n, (layer, (path, line_no, new_line, what)) in chosen:
        full_path = os.path.join(ROOT, path)
        with open(full_path, encoding="utf-8") as f:
            original = f.read()
        lines = original.split("\n")
        lines[line_no - 1] = new_line
        started = time.time()
        try:
            with open(full_path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            code, out = run(build, 1800)
            if code != 0:
                verdict = "not viable"
            elif "Building" not in out:
                verdict = "not built"  # a file this platform does not compile
            else:
                verdict = "survived"
                tests = nearest(path)
                if tests:
                    code, _ = run(ctest + ["-R", tests], 1800)
                    if code != 0:
                        verdict = "caught (nearest)"
                if verdict == "survived" and not args.no_full:
                    code, _ = run(ctest, 3600)
                    if code != 0:
                        verdict = "caught (suite)"
        finally:
            with open(full_path, "w", encoding="utf-8") as f:
                f.write(original)
            # A restored file must not look older than its objects.
            os.utime(full_path)
        counts = tally.setdefault(layer, {"caught": 0, "survived": 0, "not viable": 0, "not built": 0})
        counts[verdict.split(" (")[0]] += 1
        print(f"#{n} {layer} {path}:{line_no}: {what}: {verdict} ({time.time() - started:.0f} s)", flush=True)
        if verdict == "survived":
            survivors.append((n, layer, path, line_no, what, new_line.strip()))

def report(tally, survivors):
    print("\nlayer        caught survived not-viable not-built")
    for layer in sorted(tally):
        c = tally[layer]
        print(f"{layer:12} {c['caught']:6} {c['survived']:8} {c['not viable']:10} {c['not built']:9}")
    caught = sum(c["caught"] for c in tally.values())
    viable = caught + sum(c["survived"] for c in tally.values())
    if viable:
        print(f"caught {caught} of {viable} viable ({100 * caught / viable:.0f} %)")
    for n, layer, path, line_no, what, text in survivors:
        print(f"survivor #{n} {layer} {path}:{line_no}: {what}\n    {text}")

if __name__ == "__main__":
    main()

"""What the source checks share: running a check over a tree from the command
line, and its self-test over small trees of its own, each sound or with one
fault the check must name."""
import os
import sys
import tempfile


def self_test(label, check, base_tree, cases):
    """Runs check on base_tree with each case's files laid over it; a case is
    (name, files, expected): expected None for a tree that must pass, else a
    text one of the faults must contain. Returns the exit status."""
    failures = 0
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            tree = dict(base_tree)
            tree.update(files)
            for path, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)
            faults, _ = check(root)
            if expected is None and faults:
                print("%s: the sound tree fails: %s" % (name, faults))
                failures += 1
            elif expected is not None and not any(expected in x for x in faults):
                print("%s: no fault with \"%s\" among %s" % (name, expected, faults))
                failures += 1
    print("%s self-test: %d cases, %d failed" % (label, len(cases), failures))
    return 1 if failures else 0


def main(doc, label, check, run_self_test):
    """ROOT: check the tree there; --self-test: check the checker."""
    if sys.argv[1:] == ["--self-test"]:
        return run_self_test()
    if len(sys.argv) != 2:
        print(doc)
        return 2
    faults, summary = check(sys.argv[1])
    for f in faults:
        print(f)
    print("%s: %s%s" % (label, summary, ", %d faults" % len(faults) if faults else ""))
    return 1 if faults else 0

#!/usr/bin/python3
"""Compares a replay's dump with the expected one: the state, the live counts, the entities
and the event log. Prints a readable difference and exits 1 when they differ.
Usage: compare.py EXPECTED.json ACTUAL.json"""
import json
import sys

PARTS = ('frame', 'room', 'state', 'entities', 'instances', 'events')


def golden_part(dump):
    """What the golden file keeps of a dump."""
    return {k: dump[k] for k in PARTS if k in dump}


def differences(expected, actual, path=''):
    if isinstance(expected, dict) and isinstance(actual, dict):
        for k in sorted(set(expected) | set(actual), key=str):
            p = '%s.%s' % (path, k) if path else str(k)
            if k not in actual:
                yield '%s: expected %s, missing' % (p, json.dumps(expected[k]))
            elif k not in expected:
                yield '%s: unexpected %s' % (p, json.dumps(actual[k]))
            else:
                yield from differences(expected[k], actual[k], p)
    elif isinstance(expected, list) and isinstance(actual, list):
        for i, (e, a) in enumerate(zip(expected, actual)):
            yield from differences(e, a, '%s[%d]' % (path, i))
        if len(expected) != len(actual):
            yield '%s: %d items expected, %d found' % (path, len(expected), len(actual))
    elif expected != actual:
        yield '%s: expected %s, got %s' % (path, json.dumps(expected), json.dumps(actual))


def main():
    expected = json.load(open(sys.argv[1]))
    actual = golden_part(json.load(open(sys.argv[2])))
    diffs = list(differences(expected, actual))
    for d in diffs[:60]:
        print(d)
    if len(diffs) > 60:
        print('... and %d more differences' % (len(diffs) - 60))
    if diffs:
        print('The golden session ends differently. If the change of the rules is meant, run '
              'tools/golden-update and commit tests/golden/session.json.')
        sys.exit(1)


if __name__ == '__main__':
    main()

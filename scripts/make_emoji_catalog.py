#!/usr/bin/python3
"""Builds share/vellumet/emoji.json, the emoji catalogue of the Emoji Picker, from public data
that Debian installs:

- unicode-data: /usr/share/unicode/emoji/emoji-test.txt gives the fully-qualified emoji, their
  names, groups, versions and skin-tone variants;
- unicode-cldr-core: /usr/share/unicode/cldr/common/annotations/en.xml gives the keywords;
- python3-emoji: emoji.unicode_codes.EMOJI_DATA gives the shortcodes (its English name and
  aliases).

The output is deterministic for the installed data: a test compares the committed file with what
this script writes. Usage: make_emoji_catalog.py [OUTPUT]   (no OUTPUT, or "-": standard output)
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

EMOJI_TEST = "/usr/share/unicode/emoji/emoji-test.txt"
ANNOTATIONS = "/usr/share/unicode/cldr/common/annotations/en.xml"

TONE_NAMES = ["light skin tone", "medium-light skin tone", "medium skin tone",
              "medium-dark skin tone", "dark skin tone"]
TONE_MODIFIERS = {chr(0x1F3FB + index) for index in range(5)}
VARIATION_SELECTOR = "\ufe0f"


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                            capture_output=True, text=True, check=False)
    return result.stdout.strip() if result.returncode == 0 else "not installed"


def display_name(name):
    # "thumbs up" → "Thumbs Up"; "flag: United States" keeps its capitals.
    return " ".join(word[:1].upper() + word[1:] for word in name.split(" "))


def read_emoji_test():
    """(groups, entries, version): entries are dicts in file order, tone variants apart."""
    groups = []
    entries = []
    version = ""
    group = None
    line_form = re.compile(r"^([0-9A-F ]+?)\s*;\s*([a-z-]+)\s*#\s*(\S+)\s+E(\d+\.\d+)\s+(.*)$")
    with open(EMOJI_TEST, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if line.startswith("# Version:"):
                version = line.split(":", 1)[1].strip()
                continue
            if line.startswith("# group:"):
                group = line.split(":", 1)[1].strip()
                continue
            match = line_form.match(line)
            if not match or match.group(2) != "fully-qualified" or group == "Component":
                continue
            glyph = "".join(chr(int(code, 16)) for code in match.group(1).split())
            if group not in groups:
                groups.append(group)
            entries.append({"glyph": glyph, "name": match.group(5), "group": groups.index(group),
                            "version": match.group(4)})
    return groups, entries, version


def tone_of(name):
    """(base name, tone index 0-4) for a variant whose every tone is the same; else None."""
    if ": " not in name:
        return None
    head, tail = name.split(": ", 1)
    attributes = tail.split(", ")
    tones = [TONE_NAMES.index(attribute) for attribute in attributes if attribute in TONE_NAMES]
    if not tones or len(set(tones)) != 1:
        return None
    rest = [attribute for attribute in attributes if attribute not in TONE_NAMES]
    base = head + (": " + ", ".join(rest) if rest else "")
    return base, tones[0]


def read_keywords():
    keywords = {}
    root = ElementTree.parse(ANNOTATIONS).getroot()
    for annotation in root.iter("annotation"):
        if annotation.get("type") == "tts":
            continue
        keywords[annotation.get("cp")] = [word.strip() for word in (annotation.text or "").split("|")
                                          if word.strip()]
    return keywords


def read_shortcodes():
    import emoji
    from emoji.unicode_codes import EMOJI_DATA
    shortcodes = {}
    for glyph, data in EMOJI_DATA.items():
        codes = [data.get("en", "")] + list(data.get("alias", []))
        codes = [code.strip(":") for code in codes if code.strip(":")]
        if codes:
            shortcodes[glyph] = codes
    return shortcodes, emoji.__version__


def lookup(table, glyph):
    for key in (glyph, glyph.replace(VARIATION_SELECTOR, "")):
        if key in table:
            return table[key]
    return None


def shortcode_from_name(name):
    words = re.split(r"[^0-9a-z+#*-]+", name.lower())
    return "_".join(word for word in words if word)


def unique(items):
    seen = set()
    return [item for item in items if not (item in seen or seen.add(item))]


def build():
    groups, entries, test_version = read_emoji_test()
    keywords = read_keywords()
    shortcodes, emoji_version = read_shortcodes()

    by_name = {}
    bases = []
    toned = []
    for entry in entries:
        if TONE_MODIFIERS.intersection(entry["glyph"]):
            toned.append(entry)
        else:
            by_name.setdefault(entry["name"], entry)
            bases.append(entry)
    tones = {}
    for entry in toned:
        found = tone_of(entry["name"])
        if found and found[0] in by_name:
            tones.setdefault(found[0], {}).setdefault(found[1], entry["glyph"])

    rows = []
    for entry in bases:
        aliases = unique(lookup(shortcodes, entry["glyph"]) or [shortcode_from_name(entry["name"])])
        row = [entry["glyph"], display_name(entry["name"]),
               [word for word in unique(lookup(keywords, entry["glyph"]) or []) if word != entry["name"]],
               aliases, entry["group"], entry["version"]]
        variants = tones.get(entry["name"], {})
        if len(variants) == 5:
            row.append([variants[index] for index in range(5)])
        rows.append(row)

    sources = {
        "emoji": "Unicode emoji-test.txt %s (Debian unicode-data %s)"
                 % (test_version, package_version("unicode-data")),
        "keywords": "Unicode CLDR annotations en.xml (Debian unicode-cldr-core %s)"
                    % package_version("unicode-cldr-core"),
        "shortcodes": "emoji %s for Python, EMOJI_DATA English names and aliases (Debian python3-emoji %s)"
                      % (emoji_version, package_version("python3-emoji")),
    }
    return groups, rows, sources


def render(groups, rows, sources):
    dump = lambda value: json.dumps(value, ensure_ascii=False, sort_keys=True)
    lines = ["{", '"groups": %s,' % dump(groups), '"sources": %s,' % dump(sources), '"emoji": [']
    lines += [dump(row) + ("," if index + 1 < len(rows) else "") for index, row in enumerate(rows)]
    lines += ["]", "}"]
    return "\n".join(lines) + "\n"


def main():
    text = render(*build())
    target = sys.argv[1] if len(sys.argv) > 1 else "-"
    if target == "-":
        sys.stdout.write(text)
    else:
        with open(target, "w", encoding="utf-8") as output:
            output.write(text)


if __name__ == "__main__":
    main()

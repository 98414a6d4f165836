#!/usr/bin/env python3
"""Completes the LV2 description JUCE's juce_lv2_helper writes into a bundle.

    lv2_finish_bundle.py <bundle folder>
        --class <lv2 class>          e.g. lv2:CompressorPlugin
        --homepage <url>             the product's page
        --maintainer-page <url>      the maker's site
        --maintainer-email <address> without "mailto:"
        --license <url>
        --factory-presets <file>     the product's factory preset file
        --plugin-code <code>         the product's key in that file

Run after every build of the LV2 target, right after JUCE's helper has
rewritten manifest.ttl, dsp.ttl and ui.ttl. What it changes, and why:

- The sidechain: JUCE marks no port of a second input bus, so hosts read
  every input as part of the main signal and wire a multichannel track into
  the sidechain pins. Every audio input outside the main input group gets
  lv2:portProperty lv2:isSideChain, and its group pg:sideChainOf the main
  input group. (The ports are not made lv2:connectionOptional: JUCE's
  wrapper copies from every input port, so a host must connect them.)
- The plug-in class (JUCE writes only lv2:Plugin) and doap:Project, the
  domain of the doap:maintainer and doap:release JUCE writes.
- doap:homepage and doap:license, which JUCE does not write, and the
  maintainer's foaf:mbox as a mailto: address (JUCE writes the bare e-mail
  address, which reads as a file next to the description).
- A preset JUCE left without a label is named after the product's factory
  default preset (the file's "favorite"), whose state a fresh instance
  starts from; the state property the presets set (JUCE's "Program") is
  declared, so it is no undefined property.
- ui.ttl: ui:noUserResize is a feature, not extension data, and
  opts:interface is extension data, not a feature; each is dropped from the
  list it does not belong to (the UI still offers both through its
  extension_data function, and still declares the feature it needs).

Every edit expects the text JUCE 7 writes: when a pattern is not found
exactly as often as expected the script fails, rather than ship a bundle it
did not complete. Running it twice leaves the second run without changes.
"""

import argparse
import json
import pathlib
import re
import sys


class BundleError(Exception):
    pass


def replace_once(text, pattern, replacement, what, flags=0):
    """Substitutes the one match of pattern; fails on none or several."""
    found = re.findall(pattern, text, flags)
    if len(found) != 1:
        raise BundleError(f"{what}: expected one match, found {len(found)}")
    return re.sub(pattern, replacement, text, count=1, flags=flags)


def plugin_subject(text, uri):
    """The span of the statement about the plug-in (its block up to " .")."""
    start = text.find(f"<{uri}>\n")
    end = text.find(" .\n", start)
    if start < 0 or end < 0:
        raise BundleError(f"no complete description of {uri}")
    return start, end


def group_of(port_block):
    match = re.search(r"\tpg:group (plug:\S+) ;\n", port_block)
    return match.group(1) if match else None


def finish_dsp(text, uri, args):
    start, end = plugin_subject(text, uri)
    head, plugin, tail = text[:start], text[start:end], text[end:]

    if "doap:Project" not in plugin:
        plugin = replace_once(plugin, r"\n\ta lv2:Plugin ;\n",
                              f"\n\ta lv2:Plugin , {args.lv2_class} , doap:Project ;\n", "plug-in class")
    if "doap:homepage" not in plugin:
        plugin = replace_once(plugin, r"(\n\tdoap:description \"[^\"\n]*\" ;\n)",
                              lambda m: m.group(1) + f"\tdoap:homepage <{args.homepage}> ;\n"
                              f"\tdoap:license <{args.license}> ;\n", "homepage and licence")
    plugin = replace_once(plugin, r"\t\tfoaf:homepage <[^>\n]*> ;\n",
                          f"\t\tfoaf:homepage <{args.maintainer_page}> ;\n", "maintainer's page")
    plugin = replace_once(plugin, r"\t\tfoaf:mbox <[^>\n]*> ;\n",
                          f"\t\tfoaf:mbox <mailto:{args.maintainer_email}> ;\n", "maintainer's e-mail")

    main_input = re.search(r"\tpg:mainInput (plug:\S+) ;\n", plugin)
    if main_input is None:
        raise BundleError("no main input group")
    main_group = main_input.group(1)

    # The ports are the blank nodes of lv2:port, written "[ ... ] , [ ... ]".
    ports = plugin.split("\t] , [\n")
    sidechain_groups = set()
    for i, port in enumerate(ports):
        group = group_of(port)
        is_audio_input = "a lv2:InputPort , lv2:AudioPort ;" in port
        if not is_audio_input or group is None or group == main_group:
            continue
        sidechain_groups.add(group)
        if "lv2:isSideChain" not in port:
            ports[i] = port.replace(f"\t\tpg:group {group} ;\n",
                                    f"\t\tpg:group {group} ;\n\t\tlv2:portProperty lv2:isSideChain ;\n", 1)
    if not sidechain_groups:
        raise BundleError("no audio input outside the main input group")
    plugin = "\t] , [\n".join(ports)

    for group in sorted(sidechain_groups):
        declaration = f"{group}\n\ta pg:InputGroup ;\n"
        if declaration + "\tpg:sideChainOf" in head:
            continue
        head = replace_once(head, re.escape(declaration),
                            lambda m: m.group(0) + f"\tpg:sideChainOf {main_group} ;\n", f"group {group}")
    return head + plugin + tail


def default_preset_name(path, code):
    """The name of the preset the product's factory file makes its favourite."""
    document = json.loads(path.read_text(encoding="utf-8"))
    product = document.get(code) if isinstance(document, dict) else None
    if not isinstance(product, dict) or not isinstance(product.get("favorite"), str):
        raise BundleError(f"{path}: no favourite preset of {code}")
    for section in product.get("sections", []):
        for preset in section.get("presets", []):
            if preset.get("uuid") == product["favorite"]:
                name = preset.get("name")
                if not isinstance(name, str) or not name or re.search(r'["\\\n]', name):
                    raise BundleError(f"{path}: the favourite preset's name is not a plain label")
                return name
    raise BundleError(f"{path}: the favourite preset of {code} is not in the file")


def finish_manifest(text, uri, label):
    program = f"{uri}:Program"
    text = re.sub(r'(\ta pset:Preset ;\n(?:\t[^\n]*\n)*?\trdfs:label )""( ;\n)',
                  lambda m: m.group(1) + '"' + label + '"' + m.group(2), text)
    if re.search(r'\trdfs:label "" ;', text):
        raise BundleError("a preset keeps an empty label")
    if f"<{program}>\n" not in text:
        if f"<{program}>" not in text:
            raise BundleError("the presets set no program property")
        text = text.rstrip("\n") + (
            "\n\n"
            f"<{program}>\n"
            "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
            '\trdfs:label "Program" ;\n'
            '\trdfs:comment "The plug-in\'s program that a preset selects." ;\n'
            "\trdfs:range xsd:int .\n")
    return text


def drop_from_list(text, predicate, item):
    """Removes item from the object list of predicate ("\\tpred\\n\\t\\ta ,\\n\\t\\tb ;")."""
    match = re.search(rf"\t{re.escape(predicate)}\n((?:\t\t[^\n]+ ,\n)*\t\t[^\n]+ ;)\n", text)
    if match is None:
        raise BundleError(f"no {predicate} list")
    items = [line.strip().rstrip(" ,;") for line in match.group(1).split("\n")]
    if item not in items:
        return text
    items.remove(item)
    if not items:
        raise BundleError(f"{predicate} would be empty")
    body = " ,\n".join(f"\t\t{i}" for i in items) + " ;"
    return text[:match.start(1)] + body + text[match.end(1):]


def finish_ui(text):
    text = drop_from_list(text, "lv2:extensionData", "ui:noUserResize")
    return drop_from_list(text, "lv2:optionalFeature", "opts:interface")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("bundle", type=pathlib.Path)
    parser.add_argument("--class", dest="lv2_class", required=True)
    parser.add_argument("--homepage", required=True)
    parser.add_argument("--maintainer-page", required=True)
    parser.add_argument("--maintainer-email", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--factory-presets", type=pathlib.Path, required=True)
    parser.add_argument("--plugin-code", required=True)
    args = parser.parse_args()

    if not re.fullmatch(r"lv2:[A-Za-z]+Plugin", args.lv2_class):
        parser.error(f"--class {args.lv2_class}: not an lv2: plug-in class")

    try:
        manifest_path = args.bundle / "manifest.ttl"
        manifest = manifest_path.read_text(encoding="utf-8")
        uri_match = re.search(r"^<([^>\n]+)>\n\ta lv2:Plugin ;", manifest, re.M)
        if uri_match is None:
            raise BundleError("manifest.ttl names no plug-in")
        uri = uri_match.group(1)

        label = default_preset_name(args.factory_presets, args.plugin_code)
        files = {
            manifest_path: finish_manifest(manifest, uri, label),
            args.bundle / "dsp.ttl": finish_dsp((args.bundle / "dsp.ttl").read_text(encoding="utf-8"), uri, args),
        }
        ui_path = args.bundle / "ui.ttl"
        if ui_path.exists():
            files[ui_path] = finish_ui(ui_path.read_text(encoding="utf-8"))
    except (OSError, ValueError, BundleError) as error:
        print(f"lv2_finish_bundle.py: {args.bundle}: {error}", file=sys.stderr)
        return 1

    for path, text in files.items():
        if path.read_text(encoding="utf-8") != text:
            path.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())

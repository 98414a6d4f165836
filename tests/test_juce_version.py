#!/usr/bin/env python3
"""The project's configuration against another JUCE: it must stop, and name
the list of the ties to JUCE's internals that another version may break
(docs/developers.md). Each case configures the project itself with a scratch
JUCE CMake package: a copy of the real package's version file with another
version in it, and a package file that only names the module folder (the
real one, or a scratch one whose version header says another version). The
configuration refuses before anything of the package is used.

usage: test_juce_version.py <cmake> <project source> <real JUCE package dir> <real modules dir>
"""

import os
import subprocess
import sys
import tempfile
import unittest

CMAKE, SOURCE, PACKAGE, MODULES = sys.argv[1:5] if len(sys.argv) >= 5 else (None,) * 4
SECTION = "Ties to JUCE's and Xlib's internals"

# (name, the package's version or None for no version file, the modules'
# version or None for the real modules, what the message must name)
CASES = [
    ("a newer package", "7.0.6", None, "the CMake package"),
    ("another major version", "8.0.0", None, "the CMake package"),
    ("an older package", "7.0.4", None, "the CMake package"),
    ("a package without a version", None, None, "the CMake package"),
    ("the right package over newer modules", "7.0.5", (7, 0, 12), "the module sources"),
]


def scratch_package(folder, version, modules):
    package = os.path.join(folder, "package")
    os.makedirs(package, exist_ok=True)
    version_file = os.path.join(package, "JUCEConfigVersion.cmake")
    if os.path.exists(version_file):
        os.remove(version_file)
    if version is not None:
        with open(os.path.join(PACKAGE, "JUCEConfigVersion.cmake"), encoding="utf-8") as real:
            text = real.read()
        assert '"7.0.5"' in text, "the real package's version file no longer names 7.0.5"
        with open(version_file, "w", encoding="utf-8") as f:
            f.write(text.replace('"7.0.5"', '"%s"' % version))
    modules_dir = MODULES
    if modules is not None:
        modules_dir = os.path.join(folder, "modules")
        header = os.path.join(modules_dir, "juce_core", "system")
        os.makedirs(header, exist_ok=True)
        with open(os.path.join(header, "juce_StandardHeader.h"), "w", encoding="utf-8") as f:
            f.write("#define JUCE_MAJOR_VERSION      %d\n#define JUCE_MINOR_VERSION      %d\n"
                    "#define JUCE_BUILDNUMBER        %d\n" % modules)
    with open(os.path.join(package, "JUCEConfig.cmake"), "w", encoding="utf-8") as f:
        f.write('set(JUCE_MODULES_DIR "%s" CACHE INTERNAL "")\n' % modules_dir)
    return package


class AnotherJuce(unittest.TestCase):
    def test_stops_the_configuration_and_names_the_list_of_ties(self):
        with tempfile.TemporaryDirectory(prefix="ostrel-juce-version-") as folder:
            build = os.path.join(folder, "build")  # shared: the compilers are detected once
            for name, version, modules, what in CASES:
                with self.subTest(name):
                    package = scratch_package(folder, version, modules)
                    run = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-G", "Ninja",
                                          "-DJUCE_DIR=" + package],
                                         capture_output=True, text=True, check=False)
                    said = " ".join((run.stdout + run.stderr).split())
                    self.assertNotEqual(run.returncode, 0, said)
                    self.assertIn("JUCE 7.0.5 exactly is required, but " + what, said)
                    self.assertIn("docs/developers.md", said)
                    self.assertIn(SECTION, said)
                    self.assertNotIn("Configuring done", said)


if __name__ == "__main__":
    if CMAKE is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1])

"""Pack the Python glue objects into an archive whose Python references are weak.

An extension module does not link libpython, so a plain C program that loads
the library would fail on the first undefined Python data symbol. Weak
references resolve to the interpreter's symbols inside Python and to null
elsewhere, where the C interface never reaches the glue.

usage: weaken_python_refs.py OUTPUT.a INPUT.a (a thin archive of objects)
"""
import os
import subprocess
import sys
import tempfile


def main() -> None:
    output, archive = sys.argv[1], sys.argv[2]
    base = os.path.dirname(os.path.abspath(archive))
    members = subprocess.run(["ar", "t", archive], check=True, capture_output=True, text=True).stdout.split()
    with tempfile.TemporaryDirectory() as tmp:
        objects = []
        for i, member in enumerate(members):
            path = member if os.path.isabs(member) else os.path.join(base, member)
            if not os.path.exists(path):
                path = member  # older ar versions list paths relative to the build folder
            undefined = subprocess.run(["nm", "-u", "--format=just-symbols", path], check=True,
                                       capture_output=True, text=True).stdout.split()
            python_refs = [s for s in undefined if s.startswith(("Py", "_Py"))]
            listing = os.path.join(tmp, f"{i}.syms")
            with open(listing, "w") as f:
                f.write("\n".join(python_refs) + "\n")
            weak = os.path.join(tmp, f"{i}_{os.path.basename(path)}")
            subprocess.run(["objcopy", f"--weaken-symbols={listing}", path, weak], check=True)
            objects.append(weak)
        if os.path.exists(output):
            os.remove(output)
        subprocess.run(["ar", "rcs", output, *objects], check=True)


if __name__ == "__main__":
    main()

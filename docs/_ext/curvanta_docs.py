"""The pages of the site that are made from the repository at build time.

Nothing here holds a fact of its own: each page is read from the thing it
describes when the site is built, so that a class, a C function or a toolbox
class added to the library appears without an edit here.

- reference/python/: one page per name of ``curvanta.__all__`` and one for the
  module's functions, filled by autodoc from the installed module's docstrings.
- _generated/c_header.inc: the declarations of include/curvanta.h with the
  header's own comments, in the C domain.
- _generated/toolbox.inc: the classes and functions of toolbox/+curvanta/*.m
  with their help comments.
- _generated/methods.inc: the table of "Choosing a method", one row per class
  of the module; the columns that the module cannot tell come from
  docs/methods.csv, and a class that has no row there yet says so.
- _generated/c_example.out: what examples/c_example.c prints, compiled and run
  against the module that the site documents.
- _generated/performance.inc and _generated/ratios.png: the tables and the plot
  of the benchmark run kept in docs/performance/ratios.json, drawn by
  benchmarks/run.py.

Generated files are rewritten only when their text changes, so that Sphinx
rebuilds only what depends on them.
"""
import csv
import inspect
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from sphinx.errors import ExtensionError
from sphinx.util import logging

logger = logging.getLogger(__name__)

DOCS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(DOCS)
GENERATED = os.path.join(DOCS, "_generated")
PYTHON_PAGES = os.path.join(DOCS, "reference", "python")


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def escape(text):
    """Plain text for reST: every mark that could start markup is escaped."""
    return re.sub(r"([\\`*_|\[\]<>:#=~^\"'\-+.()!?&$%@{};,/])", r"\\\1", text)


def heading(text, mark):
    return f"{text}\n{mark * len(text)}\n\n"


def table(header, rows, widths=None):
    """A list-table; the cells are reST already."""
    out = [".. list-table::", "   :header-rows: 1", "   :class: curvanta-table"]
    if widths:
        out.append("   :widths: " + " ".join(str(w) for w in widths))
    out.append("")
    for row in [header, *rows]:
        first = True
        for cell in row:
            lines = str(cell).splitlines() or [""]
            out.append(("   * - " if first else "     - ") + lines[0])
            out.extend("       " + line for line in lines[1:])
            first = False
    return "\n".join(out) + "\n\n"


# --------------------------------------------------------------------------
# The Python module


def module():
    try:
        import curvanta
    except ImportError as e:  # the build documents the installed module
        raise ExtensionError(f"the module curvanta cannot be imported ({e}); tools/docs.sh installs it") from e
    return curvanta


def module_functions(curvanta):
    """The public functions of the module that are not classes of __all__."""
    return sorted(name for name, value in vars(curvanta).items()
                  if not name.startswith("_") and name not in curvanta.__all__
                  and inspect.isbuiltin(value))


def summary(obj):
    doc = inspect.getdoc(obj) or ""
    return doc.strip().splitlines()[0] if doc.strip() else ""


def python_pages():
    curvanta = module()
    names = list(curvanta.__all__)
    functions = module_functions(curvanta)
    os.makedirs(PYTHON_PAGES, exist_ok=True)
    wanted = {f"{name}.rst" for name in names} | {"functions.rst", "index.rst"}
    for stale in set(os.listdir(PYTHON_PAGES)) - wanted:
        os.remove(os.path.join(PYTHON_PAGES, stale))

    for name in names:
        write_if_changed(os.path.join(PYTHON_PAGES, f"{name}.rst"),
                         ".. This page is generated from curvanta.__all__ (docs/_ext/curvanta_docs.py).\n\n"
                         + heading(name, "=")
                         + ".. currentmodule:: curvanta\n\n"
                         + f".. autoclass:: {name}\n   :members:\n   :undoc-members:\n")

    text = (".. This page is generated from the module (docs/_ext/curvanta_docs.py).\n\n"
            + heading("Module functions", "=") + ".. currentmodule:: curvanta\n\n")
    for name in functions:
        text += f".. autofunction:: {name}\n\n"
    write_if_changed(os.path.join(PYTHON_PAGES, "functions.rst"), text)

    text = (".. This page is generated from the module (docs/_ext/curvanta_docs.py).\n\n"
            + heading("The Python module", "=")
            + ".. currentmodule:: curvanta\n\n"
            + f"``import curvanta`` gives the {len(names)} classes of ``curvanta.__all__`` and "
            + f"{len(functions)} module functions. Every class is constructed (with its method's "
            + "parameters, if it has any), fitted with ``fit``, then called; each page lists its "
            + "methods with their parameters, errors and examples, from the docstrings "
            + "that ``help()`` shows.\n\n"
            + heading("Classes", "-")
            + table(["class", "summary"], [[f":class:`{n}`", escape(summary(getattr(curvanta, n)))]
                                           for n in names], widths=[30, 70])
            + heading("Functions", "-")
            + table(["function", "summary"], [[f":func:`{n}`", escape(summary(getattr(curvanta, n)))]
                                              for n in functions], widths=[30, 70])
            + ".. toctree::\n   :hidden:\n\n"
            + "".join(f"   {n}\n" for n in names) + "   functions\n")
    write_if_changed(os.path.join(PYTHON_PAGES, "index.rst"), text)


def out_of_range(cls):
    """What the class does outside its data by default, read from the class
    when it says (the default of a constructor parameter or an attribute named
    extrapolate), else None."""
    try:
        parameter = inspect.signature(cls).parameters.get("extrapolate")
    except (TypeError, ValueError):
        parameter = None
    if parameter is not None and parameter.default is not inspect.Parameter.empty:
        return f"``extrapolate={parameter.default!r}``"
    try:
        return f"``extrapolate={getattr(cls(), 'extrapolate')!r}``"
    except Exception:  # no such attribute, or a class that needs arguments
        return None


def methods_table():
    curvanta = module()
    path = os.path.join(DOCS, "methods.csv")
    with open(path, encoding="utf-8") as f:
        facts = {row["class"]: row for row in csv.DictReader(f)}
    columns = ["family", "smoothness", "locality", "monotone data", "fit", "evaluation"]
    missing = "*not described yet: add its row to docs/methods.csv*"
    rows = []
    undescribed = []
    for name in curvanta.__all__:
        cls = getattr(curvanta, name)
        row = facts.get(name)
        if row is None:
            undescribed.append(name)
        cells = [f":class:`~curvanta.{name}`"]
        cells += [escape(row[c]) if row else (missing if c == "family" else "") for c in columns]
        found = out_of_range(cls)
        if found:
            cells.append(found)
        else:
            cells.append(escape(row["outside the data"]) if row else "")
        rows.append(cells)
    for name in sorted(set(facts) - set(curvanta.__all__)):
        logger.warning(f"docs/methods.csv describes {name}, which the module does not have")
    header = ["class", "family", "smoothness", "locality", "monotone data", "cost of fit",
              "cost of one evaluation", "outside the data (default)"]
    text = table(header, rows)
    text += (f"*The rows are the {len(rows)} classes of* ``curvanta.__all__`` *of the module this site "
             "was built from. The last column is read from the class where it has an* ``extrapolate`` "
             "*parameter or attribute, and from docs/methods.csv otherwise, as are the other columns "
             "(n points, a lookup is O(1) on uniform and on other knots).*\n\n")
    if undescribed:
        logger.info("methods table: no row in docs/methods.csv for " + ", ".join(undescribed))
    # A picture per family, each class drawn by examples/gallery.py.
    families = {}
    for name in curvanta.__all__:
        family = facts[name]["family"] if name in facts else "not described yet"
        families.setdefault(family, []).append(name)
    for family, names in families.items():
        text += heading(family[:1].upper() + family[1:], "~")
        text += ("The " + ", ".join(f":class:`~curvanta.{n}`" for n in names)
                 + " through the eight points of the gallery.\n\n")
        text += (".. plot::\n   :align: center\n   :context: close-figs\n\n   import gallery\n"
                 f"   gallery.figure_of({names!r}, {family!r})\n\n")
    write_if_changed(os.path.join(GENERATED, "methods.inc"), text)


# --------------------------------------------------------------------------
# The C header


def c_items(source):
    """The header as a sequence of ("comment", text) and ("decl", kind, text)."""
    items = []
    pos = 0
    depth_cpp = 0
    token = re.compile(r"/\*.*?\*/|^[ \t]*#[^\n]*|[^;{}#/]*?;|\S", re.S | re.M)
    while True:
        m = token.search(source, pos)
        if not m:
            break
        pos = m.end()
        text = m.group(0).strip()
        if text.startswith("/*"):
            body = text[2:-2]
            lines = [re.sub(r"^\s?\*( |$)", "", line) for line in body.splitlines()]
            items.append(("comment", "\n".join(lines).strip("\n")))
        elif text.startswith("#"):
            if re.match(r"#\s*ifdef __cplusplus", text):
                depth_cpp += 1
            m2 = re.match(r"#define\s+(CURVANTA_[A-Z0-9_]+)\s+(\d+u?)\s*$", text)
            if m2:
                items.append(("decl", "macro", m2.group(1), m2.group(2)))
        elif text.endswith(";"):
            decl = " ".join(text.split())
            if decl.startswith("extern") or decl == "}":
                continue
            decl = decl.replace("CURVANTA_API ", "").replace(" CURVANTA_NOEXCEPT", "")
            if decl.startswith("typedef struct"):
                items.append(("decl", "struct", decl.split()[2]))
            elif decl.startswith("typedef"):
                items.append(("decl", "type", decl[len("typedef "):-1]))
            else:
                items.append(("decl", "function", decl[:-1]))
    return items


def c_name(kind, text):
    if kind in ("macro", "struct"):
        return text
    if kind == "type":
        return re.search(r"\(\s*\*\s*(\w+)\s*\)", text).group(1)
    return re.search(r"(\w+)\s*\(", text).group(1)


def c_text(comment, known):
    """A header comment as reST: paragraphs of plain text, "- " items as a
    list, blocks indented by four or more as code, and the names of declared
    functions, types and constants as links."""
    def inline(line):
        # `text` in a comment is code.
        parts = re.split(r"`([^`]+)`", line)
        return "".join(f"``{part}``" if k % 2 else names(part) for k, part in enumerate(parts))

    def names(line):
        out = []
        last = 0
        for m in re.finditer(r"\b(curvanta_\w+|CURVANTA_\w+)\b", line):
            name = m.group(1)
            if name not in known or line[m.end():m.end() + 1] == "<":
                continue
            out.append(escape(line[last:m.start()]))
            role = {"function": "c:func", "macro": "c:macro", "struct": "c:struct", "type": "c:type"}[known[name]]
            out.append(f":{role}:`{name}`")
            last = m.end()
        out.append(escape(line[last:]))
        return "".join(out)

    out = []
    for block in re.split(r"\n[ \t]*\n", comment.strip("\n")):
        lines = [line.rstrip() for line in block.splitlines()]
        base = min(len(line) - len(line.lstrip()) for line in lines if line.strip())
        lines = [line[base:] for line in lines]
        if base >= 4:
            out.append("::\n\n" + "\n".join("    " + line for line in lines))
            continue
        items = []  # ["para" or "item", [lines]]
        for line in lines:
            text = line.strip()
            if text.startswith("- "):
                items.append(["item", [text[2:]]])
            elif items and (items[-1][0] == "para" or line.startswith(" ")):
                items[-1][1].append(text)
            else:
                items.append(["para", [text]])
        for kind, texts in items:
            out.append(("- " if kind == "item" else "") + " ".join(inline(t) for t in texts))
    return "\n\n".join(out) + "\n\n"


def indent(text, by="   "):
    return "".join(by + line if line.strip() else line for line in text.splitlines(True))


def c_header_page():
    path = os.path.join(ROOT, "include", "curvanta.h")
    with open(path, encoding="utf-8") as f:
        items = c_items(f.read())
    known = {c_name(item[1], item[2]): item[1] for item in items if item[0] == "decl"}
    out = []
    counts = {"function": 0, "macro": 0, "struct": 0, "type": 0}
    k = 0
    first = True
    while k < len(items):
        item = items[k]
        if item[0] == "comment":
            text = item[1]
            m = re.match(r"-+\s*(.*?)\s*-+$", text.strip())
            if m:  # "---- family: what it is ----" opens a section
                title = m.group(1)
                out.append(heading(escape(title), "~"))
                k += 1
                continue
            # A comment followed by exactly one declaration describes it.
            decls = []
            j = k + 1
            while j < len(items) and items[j][0] == "decl":
                decls.append(items[j])
                j += 1
            if first:
                out.append(c_text(text, known))
                first = False
            elif len(decls) == 1:
                out.append(declaration(decls[0], known, c_text(text, known)))
                counts[decls[0][1]] += 1
                k = j
                continue
            else:
                out.append(c_text(text, known))
            for decl in decls:
                out.append(declaration(decl, known, ""))
                counts[decl[1]] += 1
            k = j
            continue
        out.append(declaration(item, known, ""))
        counts[item[1]] += 1
        k += 1
    intro = (f"*Generated from include/curvanta.h: {counts['function']} functions, "
             f"{counts['struct']} handle types, {counts['type']} function type and {counts['macro']} "
             "constants, each with the comment that the header gives it or the group it stands in.*\n\n")
    write_if_changed(os.path.join(GENERATED, "c_header.inc"), intro + "".join(out))


def declaration(item, known, content):
    kind, text = item[1], item[2]
    directive = {"function": "c:function", "macro": "c:macro", "struct": "c:struct", "type": "c:type"}[kind]
    if kind == "macro":
        content = f"``{item[3]}``\n\n" + content
    body = indent(content) if content else ""
    return f".. {directive}:: {text}\n\n{body}"


# --------------------------------------------------------------------------
# The MATLAB/Octave toolbox


def m_help(lines, start):
    """The % comment block that starts at lines[start] (blank lines skipped)."""
    out = []
    k = start
    while k < len(lines) and not lines[k].strip():
        k += 1
    while k < len(lines) and lines[k].lstrip().startswith("%"):
        out.append(re.sub(r"^\s*%\s?", "", lines[k]))
        k += 1
    return out


def m_text(lines):
    """A help comment as reST: prose as paragraphs, indented lines as code."""
    rst = []
    para, code = [], []
    for line in lines + [""]:
        if line.startswith("  ") and line.strip():
            if para:
                rst.append(" ".join(escape(p.strip()) for p in para))
                para = []
            code.append(line)
            continue
        if code:
            rst.append(".. code-block:: matlab\n\n" + "\n".join("   " + c for c in code))
            code = []
        if line.strip():
            para.append(line)
        elif para:
            rst.append(" ".join(escape(p.strip()) for p in para))
            para = []
    return "\n\n".join(rst) + "\n\n" if rst else ""


def toolbox_page():
    folder = os.path.join(ROOT, "toolbox", "+curvanta")
    # The base class first: the methods every class shares are its own.
    files = sorted((f for f in os.listdir(folder) if f.endswith(".m")), key=lambda f: (f != "Interpolator.m", f))
    classes, functions = [], []
    for name in files:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            lines = f.read().splitlines()
        first = lines[0].strip()
        if first.startswith("classdef"):
            classes.append((name[:-2], first, lines))
        elif first.startswith("function"):
            functions.append((name[:-2], first, lines))
    out = [f"*Generated from toolbox/+curvanta/: {len(classes)} classes and {len(functions)} functions, "
           "with the help comments of their files.*\n\n"]
    for stem, first, lines in classes:
        out.append(heading(f"curvanta.{stem}", "~"))
        out.append(f".. code-block:: matlab\n\n   {first}\n\n")
        out.append(m_text(m_help(lines, 1)))
        rows = []
        in_methods = None
        for k, line in enumerate(lines):
            s = line.strip()
            if s.startswith("methods"):
                in_methods = s
                continue
            m = re.match(r"function\s+(.*)$", s)
            if m and in_methods is not None and "Access = private" not in in_methods \
                    and "Access = protected" not in in_methods:
                help_lines = m_help(lines, k + 1)
                rows.append([f"``{m.group(1)}``", " ".join(escape(h.strip()) for h in help_lines)])
        if rows:
            out.append(table(["method", "what it does"], rows, widths=[45, 55]))
    out.append(heading("Functions", "~"))
    for stem, first, lines in functions:
        out.append(f"``curvanta.{stem}``\n\n")
        out.append(f".. code-block:: matlab\n\n   {first}\n\n")
        out.append(m_text(m_help(lines, 1)))
    write_if_changed(os.path.join(GENERATED, "toolbox.inc"), "".join(out))


# --------------------------------------------------------------------------
# The C example, compiled and run


def c_example_output():
    curvanta = module()
    library = curvanta.__file__
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        raise ExtensionError("no C compiler: the C page shows what examples/c_example.c prints when run")
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, "c_example")
        subprocess.run([compiler, "-std=c99", "-Wall", "-Wextra", "-Werror", "-I", os.path.join(ROOT, "include"),
                        os.path.join(ROOT, "examples", "c_example.c"), library, "-lm",
                        f"-Wl,-rpath,{os.path.dirname(library)}", "-o", program], check=True)
        run = subprocess.run([program], check=True, capture_output=True, text=True)
    write_if_changed(os.path.join(GENERATED, "c_example.out"), run.stdout)


# --------------------------------------------------------------------------
# The benchmark run


def md_table_to_rst(lines):
    rows = [[c.strip() for c in line.strip().strip("|").split("|")] for line in lines]
    header, body = rows[0], [r for r in rows[2:]]
    conv = [[escape(c) for c in r] for r in body]
    return table([escape(c) for c in header], conv)


def performance_page():
    data = os.path.join(DOCS, "performance", "ratios.json")
    png = os.path.join(GENERATED, "ratios.png")
    os.makedirs(GENERATED, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        out_png = os.path.join(tmp, "ratios.png")
        env = dict(os.environ, MPLBACKEND="Agg")
        subprocess.run([sys.executable, os.path.join(ROOT, "benchmarks", "run.py"), "--replot", data,
                        "--plot", out_png], check=True, env=env, stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "ratios.md"), encoding="utf-8") as f:
            md = f.read()
        if not os.path.exists(png) or open(png, "rb").read() != open(out_png, "rb").read():
            shutil.copyfile(out_png, png)
    # ratios.md: a line on the peers, the table of workloads, "Goals:", the goals.
    parts = md.split("\nGoals:\n")
    first, goals = parts[0], parts[1] if len(parts) > 1 else ""
    intro = [line for line in first.splitlines() if line.strip() and not line.startswith("|")]
    workloads = [line for line in first.splitlines() if line.startswith("|")]
    goal_lines = [line for line in goals.splitlines() if line.startswith("|")]
    with open(data, encoding="utf-8") as f:
        saved = json.load(f)
    about = []
    if saved.get("commit"):
        about.append(f"The rows of the run at commit {saved['commit']}.")
    if saved.get("note"):
        about.append(saved["note"])
    if saved.get("command"):
        about.append(f"Command: {saved['command']}.")
    text = "".join(escape(line) + "\n\n" for line in about + intro)
    text += md_table_to_rst(workloads)
    text += heading("The goals of that run", "~") + md_table_to_rst(goal_lines)
    write_if_changed(os.path.join(GENERATED, "performance.inc"), text)


# --------------------------------------------------------------------------


def generate(app):
    os.makedirs(GENERATED, exist_ok=True)
    python_pages()
    methods_table()
    c_header_page()
    toolbox_page()
    c_example_output()
    performance_page()


def drawn_again(app, env, added, changed, removed):
    """The pages with pictures are read again by every HTML build: their plots
    run the gallery's code and the module, which Sphinx does not track."""
    if app.builder.name != "html":
        return []
    again = []
    for docname in env.found_docs:
        with open(env.doc2path(docname), encoding="utf-8") as f:
            text = f.read()
        if ".. plot::" in text or "methods.inc" in text:
            again.append(docname)
    return again


def setup(app):
    app.connect("builder-inited", generate)
    app.connect("env-get-outdated", drawn_again)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}

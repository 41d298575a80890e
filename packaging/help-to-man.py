#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the man page and the bash completion of a program from its --help at
# build time, so that neither can fall behind the options the program has.
#
#   help-to-man.py man PROGRAM --name NAME --summary TEXT --version V
#                  [--extra SECTIONS.man] --out PAGE.1
#   help-to-man.py completion PROGRAM --name NAME --out FILE
#
# The help is read in the layout both programs print: a description, a
# "Usage:" line, sections ("Options:", "Positionals:", "Subcommands:") whose
# entries are indented by two blanks with the text after two or more blanks
# (or on the next, deeper indented line), then free paragraphs. A program
# with a "Subcommands:" section is asked for each command's --help as well.
import argparse
import os
import re
import subprocess
import sys


def run_help(program, words):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([program, *words, "--help"], env=env, capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        sys.exit(f"{program} {' '.join(words)} --help failed ({result.returncode}): "
                 f"{result.stderr.strip()}")
    return result.stdout


class Help:
    """One --help text, taken apart."""

    def __init__(self, text):
        self.intro = []  # lines before the first section, without the usage line
        self.usage = ""
        self.sections = []  # (title, [(name, text)])
        self.footer = []  # lines after the sections
        entries = None
        for line in text.splitlines():
            if line.startswith("Usage:"):
                self.usage = line[len("Usage:"):].strip()
            elif re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
                entries = []
                self.sections.append((line[:-1], entries))
            elif re.match(r"  \S", line):
                if entries is None:  # a list without a title
                    entries = []
                    self.sections.append(("Options", entries))
                parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
                entries.append([parts[0], parts[1] if len(parts) > 1 else ""])
            elif re.match(r"   +\S", line) and entries:
                last = entries[-1]
                last[1] = (last[1] + " " + line.strip()).strip()
            elif not line.strip():
                entries = None
                if self.footer:
                    self.footer.append("")
            elif self.sections:
                self.footer.append(line)
            else:
                self.intro.append(line)

    def entries(self, title):
        for t, e in self.sections:
            if t == title:
                return e
        return []


def roff(text):
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?m)^([.'])", r"\\&\1", text)
    return text


def roff_option(name):
    return roff(name).replace("-", "\\-")


def paragraphs(lines):
    """Free text as roff paragraphs: the help wraps its lines by hand, so they
    are joined again, and a line that ends a sentence or a blank line ends a
    paragraph."""
    out, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line.strip())
        if current and (not line.strip() or line.rstrip().endswith((".", ":"))):
            out += [".PP", roff(" ".join(current))]
            current = []
    return "\n".join(out)


def option_list(entries):
    out = []
    for name, text in entries:
        out.append(".TP")
        first, _, arg = name.partition(" ")
        names = ", ".join(f"\\fB{roff_option(n)}\\fR" for n in first.split(","))
        out.append(names + (f" \\fI{roff(arg)}\\fR" if arg else ""))
        out.append(roff(text))
    return "\n".join(out)


def help_sections(help_, heading_macro):
    out = []
    for title, entries in help_.sections:
        if title == "Subcommands" or not entries:
            continue
        out.append(f'{heading_macro} "{roff(title)}"' if heading_macro == ".SH" else
                   f".PP\n\\fI{roff(title)}\\fR")
        out.append(option_list(entries))
    return "\n".join(out)


def man_page(program, name, summary, version, extra):
    top = Help(run_help(program, []))
    usage = top.usage.split(" ", 1)
    out = [
        f'.TH "{name.upper()}" 1 "" "{roff(name)} {roff(version)}" "User Commands"',
        ".SH NAME",
        f"{roff_option(name)} \\- {roff(summary)}",
        ".SH SYNOPSIS",
        f".B {roff_option(name)}",
        roff(usage[1] if len(usage) > 1 else ""),
        ".SH DESCRIPTION",
        paragraphs([l for l in top.intro if l.strip()]),
    ]
    commands = top.entries("Subcommands")
    opts = [(t, e) for t, e in top.sections if t != "Subcommands" and e]
    for title, entries in opts:
        out.append(f'.SH "{roff(title.upper())}"')
        out.append(option_list(entries))
    if commands:
        out.append(".SH COMMANDS")
        for command, _ in commands:
            sub = Help(run_help(program, [command]))
            out.append(f'.SS "{roff_option(sub.usage or name + " " + command)}"')
            out.append(paragraphs([l for l in sub.intro if l.strip()]))
            out.append(help_sections(sub, ".PP"))
            out.append(paragraphs(sub.footer))
    if top.footer:
        out.append(".SH NOTES")
        out.append(paragraphs(top.footer))
    if extra:
        with open(extra, encoding="utf-8") as f:
            out.append(f.read().rstrip("\n"))
    return "\n".join(line for line in out if line) + "\n"


def completion(program, name):
    top = Help(run_help(program, []))
    commands = [c for c, _ in top.entries("Subcommands")]
    func = "_" + re.sub(r"\W", "_", name)
    lines = [
        f"# bash completion for {name}, made from its --help -*- shell-script -*-",
        f"{func}()",
        "{",
        "    local cur prev words cword",
        "    _init_completion || return",
        "",
        "    local command=\"\" i",
        "    for ((i = 1; i < cword; i++)); do",
        "        [[ ${words[i]} == -* ]] && continue",
        "        command=${words[i]}",
        "        break",
        "    done",
        "",
        "    if [[ -z $command ]]; then",
        f"        COMPREPLY=($(compgen -W '{' '.join(commands)} --help --version' -- \"$cur\"))",
        "        return",
        "    fi",
        "",
        "    case $command in",
    ]
    for command in commands:
        sub = Help(run_help(program, [command]))
        flags, takes = [], {}
        for option, _ in sub.entries("Options"):
            first, _, arg = option.partition(" ")
            for n in first.split(","):
                flags.append(n)
                if arg:
                    takes[n] = arg
        lines.append(f"        {command})")
        if takes:
            lines.append("            case $prev in")
            for option, arg in takes.items():
                choices = arg.split("|")
                if all(re.fullmatch(r"[a-z0-9]+", c) for c in choices):
                    action = f"COMPREPLY=($(compgen -W '{' '.join(choices)}' -- \"$cur\"))"
                elif "DIR" in choices and len(choices) == 1:
                    action = "_filedir -d"
                elif any(c in ("FILE", "BASE", "DIR", "PNG", "OUT") for c in choices):
                    action = "_filedir"
                else:
                    action = ":"  # a number or a time: nothing to offer
                lines.append(f"                {option}) {action}; return ;;")
            lines.append("            esac")
        lines += [
            "            if [[ $cur == -* ]]; then",
            f"                COMPREPLY=($(compgen -W '{' '.join(flags)}' -- \"$cur\"))",
            "            else",
            "                _filedir",
            "            fi",
            "            ;;",
        ]
    lines += ["    esac", "} &&", f"    complete -F {func} {name}", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["man", "completion"])
    parser.add_argument("program")
    parser.add_argument("--name", required=True)
    parser.add_argument("--summary", default="")
    parser.add_argument("--version", default="")
    parser.add_argument("--extra")
    parser.add_argument("--out", required=True)
    a = parser.parse_args()
    text = (man_page(a.program, a.name, a.summary, a.version, a.extra) if a.what == "man" else
            completion(a.program, a.name))
    with open(a.out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(a.out + ".tmp", a.out)


if __name__ == "__main__":
    main()

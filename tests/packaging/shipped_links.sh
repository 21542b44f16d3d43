#!/usr/bin/env bash
# Checks that what ships stands alone: every relative link of every Markdown file under ROOT
# (](target) and <img src="target">) and every file that a plain-text README under ROOT names
# as shipped with it (a program, NAME.exe, or a picture or text in one of its folders, such as
# pictures\window.png; its other names are the user's files) is a file under ROOT.
# A link to a place in a page (#heading) must name one of that page's headings, as the page's
# viewer makes its anchors. Links to the web are left alone.
# Usage: shipped_links.sh ROOT
set -euo pipefail
root=$(realpath "$1")
status=0
checked=0

# Whether target, named from the folder of file, is a file under root.
expect_shipped() {
  local file=$1 target=$2 path
  checked=$((checked + 1))
  path=$(realpath -m "$(dirname "$file")/$target")
  if [ ! -f "$path" ] || [[ $path != "$root"/* ]]; then
    echo "${file#"$root"/}: $target is not a file that ships with it" >&2
    status=1
  fi
}

# The anchors of a Markdown page's headings: lower case, punctuation dropped, spaces as '-'.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

while IFS= read -r -d '' file; do
  while IFS= read -r link; do
    [[ $link =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
    target=${link%%#*}
    if [ -n "$target" ]; then
      expect_shipped "$file" "$target"
    fi
    if [[ $link == *"#"* ]]; then
      page=$file
      [ -z "$target" ] || page=$(dirname "$file")/$target
      if [ -f "$page" ] && ! anchors "$page" | grep -qxF "${link#*#}"; then
        echo "${file#"$root"/}: $link names no heading of its page" >&2
        status=1
      fi
    fi
  done < <(grep -oE '\]\([^) ]+|<img [^>]*src="[^"]+"' "$file" | sed -E 's/^\]\(//; s/^<img .*src="//; s/"$//')
done < <(find "$root" -name '*.md' -type f -print0)

while IFS= read -r -d '' file; do
  while IFS= read -r name; do
    expect_shipped "$file" "${name//\\//}"
  done < <(grep -oE '[A-Za-z0-9_.-]+\.exe\b|[A-Za-z0-9_.-]+([\\/][A-Za-z0-9_.-]+)+\.(png|txt|md)\b' "$file" | sort -u)
done < <(find "$root" -iname 'README*.txt' -type f -print0)

[ "$checked" -gt 0 ] || { echo "no link or file name found under $root" >&2; exit 1; }
[ "$status" -eq 0 ] && echo "$checked links and names under $root lead to files that ship"
exit "$status"

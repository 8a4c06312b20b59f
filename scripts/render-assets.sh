#!/bin/sh
# Renders the pictures the screens show from their SVG sources in scripts/asset-sources into
# assets/, under the names the screens use. Run after changing a source; the PNGs are kept in git.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
render() { rsvg-convert --width "$2" --height "$2" "$here/asset-sources/$1" --output "$root/assets/$3"; }
render product.svg 360 "tovel 1.png"
render logo.svg 128 "logo.png"
render google.svg 64 "google (4).png"

#!/bin/sh
# precompress-page.sh FROM TO: copies the built page from FROM into TO and puts a gzip and a
# brotli copy beside each text file worth compressing, for the server to send to clients that
# take them. TO is replaced as a whole.
set -eu
from=$1
to=$2
rm -rf "$to.new"
cp -R "$from" "$to.new"
find "$to.new" -type f \( -name '*.html' -o -name '*.js' -o -name '*.mjs' -o -name '*.css' \
    -o -name '*.svg' -o -name '*.json' -o -name '*.wasm' -o -name '*.txt' \) -size +1k |
while IFS= read -r file; do
    gzip -9 -n -k "$file"
    brotli -q 11 -k "$file"
    # The copies keep the original's time, so that its validators describe all three.
    touch -r "$file" "$file.gz" "$file.br"
done
rm -rf "$to"
mv "$to.new" "$to"

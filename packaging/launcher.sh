#!/bin/sh
# Starts Orvane from its installation folder, <prefix>/lib/orvane beside this launcher's
# <prefix>/bin.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/orvane/orvane" "$@"

#!/bin/sh
# Starts the installed Vornix. The program folder under /usr/lib is the package's and read-only,
# so the trader's data (database, templates, settings, help) lives in a per-user folder:
# $XDG_DATA_HOME/vornix, by default ~/.local/share/vornix. VORNIX_HOME set by the user wins.
# The program fills that folder with the templates and the help on its first start.
if [ -z "${VORNIX_HOME:-}" ]; then
    case ${XDG_DATA_HOME:-} in
    /*) VORNIX_HOME=$XDG_DATA_HOME/vornix ;;
    *) VORNIX_HOME=$HOME/.local/share/vornix ;;
    esac
    export VORNIX_HOME
fi
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/vornix/vornix" "$@"

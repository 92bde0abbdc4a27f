#!/usr/bin/env bash
# Sets up and builds the project, then starts the configuration tool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$build/app/kq6setup" "$@"

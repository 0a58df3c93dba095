#!/bin/sh
# Runs its arguments as a command, or skips (status 77) where GNU parallel
# is not installed.
if ! command -v parallel > /dev/null 2>&1; then
  echo "GNU parallel is not installed: skipped"
  exit 77
fi
exec "$@"

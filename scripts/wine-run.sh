#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the tests' own prefix and sound set-up.
exec "$(dirname "$0")/wine-env.sh" wine "$@"

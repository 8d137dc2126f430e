#!/usr/bin/env bash
# Runs the keyring tests: first inside a private D-Bus session with a real gnome-keyring-daemon
# (its own home folder, unlocked with a test password), then without any session bus.
#   with_keyring.sh KEYRING_TESTS
set -euo pipefail
tests=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" dbus-run-session -- bash -c '
  set -euo pipefail
  printf nodeweave-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  trap "kill $daemon 2>/dev/null || true" EXIT
  for _ in $(seq 50); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      break
    fi
    sleep 0.1
  done
  "$0" --gtest_filter="Keyring.*"' "$tests"

env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS=disabled: HOME="$home" DISPLAY= \
  "$tests" --gtest_filter="NoKeyring.*"

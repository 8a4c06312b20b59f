#!/usr/bin/env bash
# Renders the client's screens in light and dark mode into docs/screenshots/<scene>-<theme>.png,
# under Xvfb, against the local backend (run in the renderer's own process). One process draws
# every scene, each in a fresh client.
#
#   scripts/screenshots.sh            every scene
#   scripts/screenshots.sh sign-in    only the scenes whose name contains "sign-in"
#
# Adding a screen is one line in the SCENES list below: a picture name, a route (the names in
# app/ui/routes.h) and options; tests/support/render_screens.cpp describes them all. The usual ones:
#   compact=true                      a route argument (any NAME=VALUE that is no option)
#   state=new|consented|signed-in     the profile before the route is shown (default new)
#   page=N                            the main window's page (0 Home, 1 My Account, 2 Settings)
#   click=NAME  type=NAME:TEXT  key=Escape  until=NAME:TEXT  sleep=MS    steps, in order
#   settle=MS                         the rest before the picture (default 2300)
#   themes=light                      only one theme
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# The pictures come from the client as it ships, not from the CI build the sanitizers slow down.
BUILD="${ZEMBREL_BUILD_DIR:-$ROOT/build/dev}"
OUT="$ROOT/docs/screenshots"

bash scripts/install-deps.sh
if [ ! -f "$BUILD/CMakeCache.txt" ]; then cmake --preset dev; fi
cmake --build "$BUILD" --target render_screens -j "$(nproc)"

SCENES=$(cat <<'SCENES'
# picture            route    options
splash               splash   settle=500
consent              consent
sign-in-wide         signIn   compact=false state=consented
sign-in-compact      signIn   compact=true state=consented
sign-in-error        signIn   compact=true state=consented type=signInEmail:nobody@zembrelvpn.test type=signInPassword:wrong key=Return until=noticeTitle:Error settle=600
main-home            main     state=signed-in
main-connected       main     state=signed-in click=fastestLocationCard until=statusText:Connected sleep=1500
main-logout          main     state=signed-in click=menuLogout settle=800
locations-dedicated  main     state=signed-in click=locationTab_2 settle=1200
sign-up-wide         signUp   compact=false state=consented type=signUpPassword:secret7
sign-up-compact      signUp   compact=true state=consented type=signUpPassword:longersecret1
sign-up-consent      signUp   compact=false state=consented click=signUpConsentPolicy settle=900
reset-password-wide  resetPassword compact=false state=consented
reset-password-compact resetPassword compact=true state=consented
my-account           main     state=signed-in page=1 until=profileMemberId:ZB000001
my-account-remove    main     state=signed-in page=1 until=profileMemberId:ZB000001 sleep=1500 click=deviceRemove1 settle=900
settings             main     state=signed-in page=2
feedback             main     state=signed-in page=2 click=settingsFeedback
feedback-message     main     state=signed-in page=2 click=settingsFeedback sleep=800 click=feedbackSubmit settle=600
update-required      update   forced=true latestVersion=1.3.0 currentVersion=1.2.7
update-available     update   forced=false latestVersion=1.3.0 currentVersion=1.2.7
SCENES
)

# The renderer's per-user folders are throw-away ones: it never touches the user's preferences,
# encrypted store or keyring.
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

echo "$SCENES" | XDG_CONFIG_HOME="$SCRATCH/config" XDG_DATA_HOME="$SCRATCH/data" XDG_CACHE_HOME="$SCRATCH/cache" \
  DBUS_SESSION_BUS_ADDRESS=disabled: QT_QUICK_CONTROLS_STYLE=Material \
  xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/bin/render_screens" --out "$OUT" --only "${1:-}" \
  2> "$SCRATCH/render.log" || { tail -n 40 "$SCRATCH/render.log" >&2; exit 1; }

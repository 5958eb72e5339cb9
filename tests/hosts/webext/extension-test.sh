#!/usr/bin/env bash
# Runs the extension's browser test in Chromium or Firefox ESR where its tools
# are installed (by scripts/install-deps.sh); says what is missing and skips
# otherwise.
# Usage: extension-test.sh PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR [chromium|firefox]
set -u
here=$(cd "$(dirname "$0")" && pwd)
browser=/usr/bin/chromium
[[ "${5:-chromium}" == firefox ]] && browser=/usr/bin/firefox-esr
for tool in node "$browser"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done
[[ -d "$here/node_modules/puppeteer-core" ]] || { echo "SKIP: puppeteer-core is not installed (scripts/install-deps.sh runs npm ci in $here)"; exit 77; }
exec node "$here/${WEBEXT_TEST:-extension-test.mjs}" "$@"

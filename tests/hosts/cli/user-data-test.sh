#!/usr/bin/env bash
# The other settings, the no-prompt sites and the cookie settings from the
# command line. Usage: user-data-test.sh PELLUCIN SOURCE_DIR
source "$(dirname "$0")/lib.sh"

run settings hotkey ctrl+shift f11
check "a new shortcut key" $? 0 "$work/out" "Note: The short-cut key change will take effect after you restart your browser."
run settings
check "the shortcut key is kept" $? 0 "$work/out" "ctrl+shift f11"
run settings volume loud
check "an unknown setting" $? 2 "$work/out" "unknown setting 'volume'"

run sites add http://shop.example.com/cart/checkout.html
check "a no-prompt site is its site root" $? 0 "$work/out" "  http://shop.example.com"
run sites add https://bank.example.org/
run sites remove http://shop.example.com
check "removing a site" $? 0 "$work/out" "  https://bank.example.org"
! grep -q "shop.example.com" "$work/out"
check "the removed site is gone" $? 0 "$work/out" ""
run sites warn-forms off
check "no form warnings at all" $? 0 "$work/out" "Do not warn me about forms on any site: yes"

run cookies custom allow deny
check "custom cookie settings" $? 0 "$work/out" "Custom: cookies allow, cross-site cookies deny"
run cookies site http://www.news.example.co.uk/ never
check "a site override names the site's domain" $? 0 "$work/out" "example.co.uk                            Never Allow"
run cookies
check "cookie settings survive" $? 0 "$work/out" "Cookie mode: custom"
run cookies remove example.co.uk
! grep -q "example.co.uk" "$work/out"
check "removing an override" $? 0 "$work/out" "Site overrides:"

finish

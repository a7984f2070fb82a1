#!/usr/bin/env bash
# Takes docs/calc.png: the example workbook open in LibreOffice Calc with the
# KEDO extension, on a virtual X display. Needs the GUI office and the X tools
# (installed from Debian when missing): libreoffice-calc, xvfb, x11-apps, netpbm.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
need=()
[ -f /usr/lib/libreoffice/program/libvclplug_genlo.so ] || need+=(libreoffice-calc)
command -v xvfb-run >/dev/null || need+=(xvfb)
command -v xwd >/dev/null || need+=(x11-apps)
command -v pnmtopng >/dev/null || need+=(netpbm)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
profile="$(mktemp -d)"
# A copy, so that the lock file of the killed office stays in the temporary folder.
cp "$root/examples/calc.xlsx" "$profile/calc.xlsx"
trap 'rm -rf "$profile"' EXIT
/usr/bin/python3 "$root/calc/office.py" install --profile "$profile" --extension "$root/build/kedo.oxt"
/usr/bin/python3 - "$profile" <<'PY'
import sys
sys.path.insert(0, "calc")
from office import Office, prop
# No tip of the day; workbooks recalculated on open, so the cells are live.
with Office(sys.argv[1]) as o:
    cp = o.smgr.createInstanceWithContext("com.sun.star.configuration.ConfigurationProvider", o.ctx)
    for path, name, value in (("/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", False),
                              ("/org.openoffice.Office.Calc/Formula/Load", "OOXMLRecalcMode", 0)):
        ua = cp.createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess",
                                            (prop("nodepath", path),))
        ua.replaceByName(name, value)
        ua.commitChanges()
PY
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  soffice -env:UserInstallation=file://'"$profile"' --norestore --nologo --calc "'"$profile"'/calc.xlsx" &
  office=$!
  sleep 20
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "'"$root"'/docs/calc.png"
  kill $office; wait $office || true'
echo "wrote docs/calc.png"

# Shared by scripts/run and scripts/test: installs the Debian packages the build and
# the tests need when any is missing.

# The last line is for the installation test: the menu entry's and the AppStream
# validators, and what `cpack -G DEB` needs to compute the package's dependencies.
RENKALO_PACKAGES="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins \
libgl-dev libsqlite3-dev libjpeg-dev fonts-liberation \
desktop-file-utils appstream dpkg-dev file"
# The report's tests read the PDFs' text and pixels (pdftotext, pdftoppm, pdfinfo).
# Qt's print support needs nothing more: it comes with qt6-base-dev.
RENKALO_PACKAGES="$RENKALO_PACKAGES poppler-utils"
# Qt's own dialogs (saving, printing) in the user's language.
RENKALO_PACKAGES="$RENKALO_PACKAGES qt6-translations-l10n"
# renkalo-db reads journals of the older Jet 4 (Access) format through mdbtools'
# library (mdbtools-dev brings libmdb3 and glib's headers; pkg-config finds it).
RENKALO_PACKAGES="$RENKALO_PACKAGES mdbtools-dev pkg-config"
# A ward's journal on a PostgreSQL server through libpq; the tests start their own server.
RENKALO_PACKAGES="$RENKALO_PACKAGES postgresql libpq-dev"

renkalo_missing_packages() {
    local missing="" p
    for p in $RENKALO_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
    done
    echo "$missing"
}

renkalo_install_packages() {
    local missing
    missing=$(renkalo_missing_packages)
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    # The variable goes on the command line: sudo would drop it from the environment.
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo "${apt[@]}")
        else
            echo "These packages are missing; install them as root and run this again:" >&2
            echo "  apt-get update && apt-get install -y --no-install-recommends$missing" >&2
            exit 1
        fi
    fi
    "${apt[@]}" update -qq
    # shellcheck disable=SC2086 # one word per package
    "${apt[@]}" install -y -qq --no-install-recommends $missing
}

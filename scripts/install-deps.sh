#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Idempotent and quick when everything is already there: apt-get runs only for missing packages.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache mold pkg-config make python3
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libtinyexr-dev libastcenc-dev libfreetype-dev
  liblz4-dev lzma-dev libxxhash-dev libsparsehash-dev rapidjson-dev libmbedtls-dev
  libwebm-dev libvpx-dev libpolyclipping-dev libsqlite3-dev libpcre2-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # The independent readers in tools/fixtures that tests run.
  python3
  # The xxHash32 reference that tools/fixtures/function_name_hashes.py reads.
  python3-xxhash
  # The float32/float64 and matrix-inverse reference that tools/fixtures/script_maths_vectors.py reads.
  python3-numpy
  # The LZ4 block coder that tools/fixtures/make_shader_assets.py compresses program rows with.
  python3-lz4
  # Property lists: the bundle's Info.plist and provisioning profiles.
  libplist-dev
  # The image resampler (stb_image_resize, patched with one more filter at build time).
  libstb-dev
  # The command-line texture codecs that tools/fixtures/compressed_texture_cases.py runs.
  astcenc etc1tool
  # The URL connection stand-in's transfers: libcurl with the OpenSSL back end (and OpenSSL's
  # verify callback for server trust); the test server's certificates come from the openssl tool.
  libcurl4-openssl-dev libssl-dev openssl
  # ICU's character break iterator: the soft keyboard's composed character sequences.
  libicu-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

# Sourced by the build scripts: the compiler cache settings every build shares.
# ccache keys on paths relative to the source root, so every clone and work tree shares one cache. Direct mode
# stays off: its manifests name headers by absolute path, so a clone could be handed an object built against
# another tree's headers; the preprocessed text is the only key that is right for every tree.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_NODIRECT=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# KORVID_JOBS: parallel compile and test jobs (default: one per core), for machines shared with other work.
jobs="${KORVID_JOBS:-$(nproc)}"

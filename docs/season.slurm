#!/bin/bash
# A season of surveys on a Slurm cluster: one array task per project, each on a
# work root of its own, so that no two tasks ever share Project/.
#
#   sbatch --array=1-20 docs/season.slurm
#
# Before submitting, put the position files of project N under
# $SEASON/N/In/N/ (one work root per project; the root's name is free).
# Each task draws its project's channels, merges the channels below, moves the
# merge to the archive and exports pictures, CSV and track for sharing into
# $SEASON/share/N/. Set SEASON, CHANNELS and KEMDRA_BATCH to your own; the
# drawing settings of the whole season come from $SETTINGS, a control file
# (twelve lines as Project/!Cntr/N.txt holds them) when it exists.
#
#SBATCH --job-name=kemdra-season
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:30:00
#SBATCH --output=kemdra-%A_%a.log

set -euo pipefail

SEASON="${SEASON:-$HOME/season}"
CHANNELS="${CHANNELS:-000 101}"
KEMDRA_BATCH="${KEMDRA_BATCH:-kemdra-batch}"
SETTINGS="${SETTINGS:-$SEASON/settings.txt}"

p="$SLURM_ARRAY_TASK_ID"
root="$SEASON/$p"

# The drawing options (--velocity, --step, --x, ...) go after the project number,
# and win over those of $SETTINGS.
settings=()
if [ -f "$SETTINGS" ]; then settings=(--settings "$SETTINGS"); fi
# shellcheck disable=SC2086  # CHANNELS is a list of codes
"$KEMDRA_BATCH" --root "$root" merge "$p" $CHANNELS --archive ${settings[@]+"${settings[@]}"}
"$KEMDRA_BATCH" --root "$root" export "$p" --to "$SEASON/share/$p"

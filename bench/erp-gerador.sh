#!/bin/sh
# Large-store generator of the stand-in ERP: generation time and first-download figures.
set -e
cd "$(dirname "$0")/../standins/erp"
exec node --import tsx ../../bench/erp-gerador.ts "$@"

# Every script of the project sources this and calls quillane_trap_errors first: a command
# that fails outside a condition is then named on standard error with its file, line and
# exit code, so that no script ends on an error without a word. Failures a script expects
# belong in a condition (if, ||, &&), where they report nothing.

quillane_trap_errors() {
  set -o errtrace
  trap 'quillane_report_error $? "$BASH_COMMAND" "${BASH_SOURCE[0]:-$0}" "$LINENO" "${FUNCNAME[0]:-}"' ERR
}

# quillane_report_error CODE COMMAND FILE LINE [FUNCTION]
quillane_report_error() {
  local code=$1 command=$2 file=$3 line=$4 function=${5:-}
  local where=${file#"$PWD"/}
  [ -n "$function" ] && [ "$function" != main ] && where="$where, in $function"
  echo "${0##*/}: '$command' failed with exit code $code ($where, line $line)" >&2
}

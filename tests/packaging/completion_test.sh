#!/usr/bin/env bash
# Drives the bash completion of tesmera-readerc and tesmera-writerc as bash does:
# each case's command line is cut into COMP_WORDS the way readline cuts it (at
# blanks, and at "=" while "=" is one of COMP_WORDBREAKS), COMP_CWORD is the last
# word, and the completion function's COMPREPLY and compopt requests are
# compared with the expected ones.
#
#   completion_test.sh <completion file> [<tesmera-readerc> <tesmera-writerc>]
#
# With the two programs, also completes their real options and checks that the
# lists the completion falls back on are those their --help prints.
set -uo pipefail
completion_file=$1
reader=${2:-}
writer=${3:-}

# Outside a real completion compopt refuses to run; record what is asked of it.
compopt_flags=
compopt() {
    while [[ $# -gt 0 ]]; do
        [[ $1 == -o ]] && compopt_flags+=" $2" && shift
        shift
    done
}

# shellcheck source=/dev/null
source "$completion_file" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p sub/inner other fakebin failbin oldbin
touch a.emdf B.EMDF notes.txt pass.txt 'with space.emdf' sub/c.emdf sub/d.txt
export TESMERA_TEST_PASSWORD=x TESMERA_TEST_USER=y

# A program whose --help lists options the built-in lists lack, and one whose
# --help fails (as a program without --help does).
cat >fakebin/tesmera-readerc <<'HELP'
#!/bin/sh
[ "$1" = --help ] || exit 255
cat <<'TEXT'
Usage: tesmera-readerc [options] <document>
  -outdir=<folder>     extract into the folder
  -brandnew            a switch the built-in list lacks
  -progressfd=<n>      a value option the built-in list lacks
  --version            print the version
  -joinedone=<a>, -joinedtwo=<b>
                       two options on one line, the second with a value
  -either | -or        two switches
  -left|-right,-centre two switches joined without blanks
  -choice=one|two      a value option with its values
      -indented=<x>    deeper indented
Text that mentions -notanoption is no option line.
TEXT
HELP
printf '#!/bin/sh\necho "-shouldnotappear"\nexit 255\n' >failbin/tesmera-writerc
# A program that takes --help for a document's name: a file of that name in the
# working folder must not be what answers.
cat >oldbin/tesmera-readerc <<'OLD'
#!/bin/sh
[ -e "$1" ] && echo "  -openedthefile" && exit 0
exit 255
OLD
touch ./--help
chmod +x fakebin/tesmera-readerc failbin/tesmera-writerc oldbin/tesmera-readerc

# Cuts $1 as readline does and sets COMP_WORDS, COMP_CWORD, COMP_LINE, COMP_POINT.
cut_line() {
    local line=$1 token part
    local -a tokens
    COMP_WORDS=()
    read -ra tokens <<<"$line"
    for token in "${tokens[@]}"; do
        if [[ $COMP_WORDBREAKS == *=* ]]; then
            while [[ $token == *=* ]]; do
                part=${token%%=*}
                [[ -n $part ]] && COMP_WORDS+=("$part")
                COMP_WORDS+=("=")
                token=${token#*=}
            done
            [[ -n $token ]] && COMP_WORDS+=("$token")
        else
            COMP_WORDS+=("$token")
        fi
    done
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
}

failures=0
cases=0
# One case: the word breaks ("split": with "=", as by default; "whole": without), the command
# line, the expected replies (sorted, joined by "|"), and the compopt flags asked
# for ("nospace", "filenames", or "-" for none).
check() {
    local breaks=$1 line=$2 expected=$3 flags=$4 function got
    if [[ $breaks == whole ]]; then COMP_WORDBREAKS=$' \t\n"\'><;|&(:'; else
        COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'; fi
    cut_line "$line"
    case ${COMP_WORDS[0]##*/} in
        tesmera-readerc) function=_tesmera_readerc ;;
        tesmera-writerc) function=_tesmera_writerc ;;
    esac
    COMPREPLY=()
    compopt_flags=
    "$function"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    [[ -n ${compopt_flags# } ]] || compopt_flags=" -"
    cases=$((cases + 1))
    if [[ $got != "$expected" || ${compopt_flags# } != "$flags" ]]; then
        failures=$((failures + 1))
        printf 'FAIL: [%s]\n  replies %s, expected %s\n  compopt %s, expected %s\n' \
            "$line" "$got" "$expected" "${compopt_flags# }" "$flags"
    fi
}

# Options: value options without a trailing space, switches with one.
check split 'tesmera-readerc -outd' '-outdir=' nospace
check split 'tesmera-readerc -mkd' '-mkdir' -
check split 'tesmera-readerc -passwordf' '-passwordfd=|-passwordfile=|-passwordfromstdin' -
check split 'tesmera-readerc -li' '-list|-listformat=' -
check split 'tesmera-readerc -nosuch' '' -
check split 'tesmera-writerc -ou' '-out=' nospace
check split 'tesmera-writerc -st' '-store|-string=' -
check split 'tesmera-writerc -for' '-force|-format=' -
# Documents by extension (either case) and folders to look into; other files not.
check split 'tesmera-readerc ' 'B.EMDF|a.emdf|failbin|fakebin|oldbin|other|sub|with space.emdf' filenames
check split 'tesmera-readerc -list a' 'a.emdf' filenames
check split 'tesmera-readerc sub/' 'sub/c.emdf|sub/inner' filenames
check split 'tesmera-readerc -outdir=out -username=a w' 'with space.emdf' filenames
# Folders only for -outdir=, split at "=" as readline does, or as one word.
check split 'tesmera-readerc -outdir=' 'failbin|fakebin|oldbin|other|sub' filenames
check split 'tesmera-readerc -outdir=s' 'sub' filenames
check split 'tesmera-readerc -outdir=sub/' 'sub/inner' filenames
check whole 'tesmera-readerc -outdir=s' '-outdir=sub' filenames
check whole 'tesmera-readerc -outdir=sub/' '-outdir=sub/inner' filenames
# Other values.
check split 'tesmera-readerc -passwordfile=pa' 'pass.txt' filenames
check split 'tesmera-readerc -passwordenv=TESMERA_TEST_P' 'TESMERA_TEST_PASSWORD' -
check split 'tesmera-readerc -usernameenv=TESMERA_TEST_U' 'TESMERA_TEST_USER' -
check split 'tesmera-readerc -listformat=' 'json|text' -
check whole 'tesmera-readerc -listformat=j' '-listformat=json' -
check split 'tesmera-readerc -username=' '' -
check split 'tesmera-writerc -cipher=' '3des|aes' -
check split 'tesmera-writerc -kdf=pb' 'pbkdf2-keccak|pbkdf2-sha256' -
check split 'tesmera-writerc -digest=s' 'sha1|sha256|sha512' -
check split 'tesmera-writerc -infodigest=' 'keccak256|sha1|sha256|sha512' -
check split 'tesmera-writerc -format=' '0102|0103' -
check split 'tesmera-writerc -level=1' '1' -
check split 'tesmera-writerc -string=P' 'PasswordLabel=|Prompt=' nospace
check split 'tesmera-writerc -string=Title=My' '' -
check split 'tesmera-writerc -out=' 'B.EMDF|a.emdf|failbin|fakebin|oldbin|other|sub|with space.emdf' filenames
# The writer's inputs are any files.
check split 'tesmera-writerc -out=x.emdf n' 'notes.txt' filenames
check split 'tesmera-writerc -out=x.emdf sub/' 'sub/c.emdf|sub/d.txt|sub/inner' filenames
# The options a program's --help lists are the ones completed; where --help fails
# (or the program is not found) the built-in lists stand in.
check split 'fakebin/tesmera-readerc -bra' '-brandnew' -
check split 'fakebin/tesmera-readerc -progr' '-progressfd=' nospace
check split 'fakebin/tesmera-readerc --v' '--version' -
check split 'fakebin/tesmera-readerc -not' '' -
check split 'fakebin/tesmera-readerc -joined' '-joinedone=|-joinedtwo=' -
check split 'fakebin/tesmera-readerc -joinedt' '-joinedtwo=' nospace
check split 'fakebin/tesmera-readerc -ei' '-either' -
check split 'fakebin/tesmera-readerc -or' '-or' -
check split 'fakebin/tesmera-readerc -ri' '-right' -
check split 'fakebin/tesmera-readerc -ce' '-centre' -
check split 'fakebin/tesmera-readerc -ch' '-choice=' nospace
check split 'fakebin/tesmera-readerc -ind' '-indented=' nospace
check split 'fakebin/tesmera-readerc -t' '' -
check split 'fakebin/tesmera-readerc -outd' '-outdir=' nospace
check split 'failbin/tesmera-writerc -sh' '' -
check split 'failbin/tesmera-writerc -nou' '-nousername' -
check split 'oldbin/tesmera-readerc -o' '-openwith=|-outdir=' -

if [[ -n $reader && -n $writer ]]; then
    # The real programs, from their --help.
    check split "$reader -skip" '-skipexisting' -
    check split "$reader -outd" '-outdir=' nospace
    check split "$reader --v" '--version' -
    check split "$reader -usernamef" '-usernamefd=|-usernamefile=' -
    check split "$writer -na" '-name=' nospace
    check split "$writer -en" '-endmarker|-entrycount' -
    check split "$writer -sto" '-store' -
    # The fallback lists are the options the programs' --help lists.
    for program in "$reader" "$writer"; do
        name=${program##*/}
        list=_${name//-/_}_options
        # shellcheck disable=SC2086 # the list is split into its words here
        fallback=$(printf '%s\n' ${!list} | LC_ALL=C sort -u)
        listed=$(_tesmera_help_options "$program" | LC_ALL=C sort -u)
        cases=$((cases + 1))
        if [[ -z $listed || $fallback != "$listed" ]]; then
            failures=$((failures + 1))
            echo "FAIL: \$$list in $completion_file differs from $name --help:"
            diff <(echo "$fallback") <(echo "$listed") | sed -n 's/^</  only in the list:/p; s/^>/  only in --help:/p'
        fi
    done
fi

echo "$cases cases, $failures failed"
[[ $failures -eq 0 && $cases -gt 0 ]]

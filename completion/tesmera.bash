# bash completion for tesmera-readerc and tesmera-writerc          -*- shell-script -*-
#
# Installed as /usr/share/bash-completion/completions/tesmera-readerc and
# .../tesmera-writerc (the same file under both names: bash-completion loads a
# command's file by the command's name).
#
# The options come from the program's own --help (see _tesmera_help_options), so
# that a new option is completed as soon as --help lists it. The lists below stand
# in where --help gives none (a program not found, or one without --help); a
# trailing "=" marks an option that takes a value (completed without a trailing
# space). The bash_completion test checks that they match the programs' --help.
#
# shellcheck disable=SC2207 # COMPREPLY=($(compgen ...)) is the completion idiom

_tesmera_readerc_options='-username= -password= -passwordfile= -passwordfd= -passwordenv=
    -usernamefile= -usernamefd= -usernameenv= -passwordfromstdin -outdir= -mkdir -openwith=
    -synchronous -wait -entry= -stdout -nooverwrite -skipexisting -atomic -verbose -quiet -list
    -listformat= -test -progressfd= -internalguicall -geterrorstring= -help --help -version
    --version'

_tesmera_writerc_options='-out= -r -name= -username= -password= -passwordfile= -passwordfd= -passwordenv=
    -usernamefile= -usernamefd= -usernameenv= -passwordfromstdin -cipher= -keybits= -kdf= -rounds=
    -digest= -infodigest= -format= -deflate -store -continuous -level= -threads= -expiry=
    -nocredentials -nousername -string= -entrycount -endmarker -force -help --help -version
    --version'

# The options a program's --help lists: on each line that starts with blanks and
# a dash, every option before the description (two blanks), where several may be
# joined by "," or "|" ("-name", "--name"; "-name=<value>" gives "-name="). Nothing
# when the program is not found or --help fails. The answer is kept per program.
_tesmera_help_options()
{
    local program=$1 key
    key=_tesmera_help_cache_$(printf '%s' "$program" | tr -c 'A-Za-z0-9' '_')
    if [[ -z ${!key+set} ]]; then
        local text='' path
        # Run from / and for two seconds at most: a program that takes --help for a
        # file name must find no document of that name to ask a password for.
        if path=$(type -P -- "$program"); then
            [[ $path == /* ]] || path=$PWD/$path
            text=$(cd / && LC_ALL=C timeout 2 "$path" --help </dev/null 2>/dev/null) || text=''
        fi
        printf -v "$key" '%s' "$(printf '%s\n' "$text" | awk '
            /^[[:space:]]+-/ {
                sub(/^[[:space:]]+/, "")
                gap = index($0, "  ")
                if (gap) $0 = substr($0, 1, gap - 1)
                gsub(/[,|]/, " ")
                for (i = 1; i <= NF; i++)
                    if (match($i, /^--?[A-Za-z][-A-Za-z0-9]*=?/))
                        print substr($i, RSTART, RLENGTH)
            }' | sort -u)"
    fi
    printf '%s\n' "${!key}"
}

# Completes the word the cursor is on for a program whose options are $2 and
# whose other arguments are completed by the function named $3; $4 names the
# function that completes an option's value (given the option and the value so
# far). readline breaks words at "=" by default, so "-outdir=fo" may arrive as
# the three words "-outdir" "=" "fo"; both splittings are handled.
_tesmera_complete()
{
    local program=$1 options=$2 arguments=$3 values=$4
    local cword=${COMP_CWORD:-0}
    local cur=${COMP_WORDS[cword]-}
    local option='' value='' split=''
    COMPREPLY=()

    if [[ $cur == = && $cword -ge 2 ]]; then
        option=${COMP_WORDS[cword - 1]} value='' split=1
    elif [[ $cword -ge 3 && ${COMP_WORDS[cword - 1]} == = ]]; then
        option=${COMP_WORDS[cword - 2]} value=$cur split=1
    elif [[ $cur == -*=* ]]; then
        option=${cur%%=*} value=${cur#*=}
    fi

    if [[ -n $option ]]; then
        [[ $option == -* ]] || return 0
        "$values" "$option" "$value"
        if [[ -z $split ]]; then
            local i
            for i in "${!COMPREPLY[@]}"; do
                COMPREPLY[i]=$option=${COMPREPLY[i]}
            done
        fi
        return 0
    fi

    if [[ $cur == -* ]]; then
        local all
        all=$(_tesmera_help_options "$program")
        # shellcheck disable=SC2086 # the list is split into its words here
        [[ -n $all ]] || all=$(printf '%s\n' $options)
        COMPREPLY=($(compgen -W "$all" -- "$cur"))
        if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
            compopt -o nospace
        fi
        return 0
    fi

    "$arguments" "$cur"
}

# Files (-f) or folders (-d) starting with $2, with a trailing slash on folders.
_tesmera_paths()
{
    local kind=$1 cur=$2 IFS=$'\n'
    compopt -o filenames
    COMPREPLY+=($(compgen "$kind" -- "$cur"))
}

# Documents by their extension, and folders to look into.
_tesmera_documents()
{
    local cur=$1 IFS=$'\n'
    compopt -o filenames
    COMPREPLY=($(compgen -f -X '!*.[eE][mM][dD][fF]' -- "$cur") $(compgen -d -- "$cur"))
}

_tesmera_readerc_values()
{
    local option=$1 cur=$2
    case $option in
        -outdir) _tesmera_paths -d "$cur" ;;
        -passwordfile | -usernamefile) _tesmera_paths -f "$cur" ;;
        -passwordenv | -usernameenv) COMPREPLY=($(compgen -e -- "$cur")) ;;
        -openwith) COMPREPLY=($(compgen -c -- "$cur")) ;;
        -listformat) COMPREPLY=($(compgen -W 'text json' -- "$cur")) ;;
    esac
}

_tesmera_writerc_values()
{
    local option=$1 cur=$2 digests='sha1 sha256 sha512 keccak256'
    case $option in
        -out) _tesmera_documents "$cur" ;;
        -passwordfile | -usernamefile) _tesmera_paths -f "$cur" ;;
        -passwordenv | -usernameenv) COMPREPLY=($(compgen -e -- "$cur")) ;;
        -cipher) COMPREPLY=($(compgen -W 'aes 3des' -- "$cur")) ;;
        -keybits) COMPREPLY=($(compgen -W '64 128 192 256' -- "$cur")) ;;
        -kdf) COMPREPLY=($(compgen -W 'pbkdf2-sha256 pbkdf2-keccak simple' -- "$cur")) ;;
        -digest) COMPREPLY=($(compgen -W "none $digests" -- "$cur")) ;;
        -infodigest) COMPREPLY=($(compgen -W "$digests" -- "$cur")) ;;
        -format) COMPREPLY=($(compgen -W '0102 0103' -- "$cur")) ;;
        -level) COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7 8 9' -- "$cur")) ;;
        -string)
            COMPREPLY=($(compgen -W 'Title= Prompt= UserNameLabel= PasswordLabel=' -- "$cur"))
            compopt -o nospace
            ;;
    esac
}

_tesmera_readerc()
{
    _tesmera_complete "${COMP_WORDS[0]}" "$_tesmera_readerc_options" _tesmera_documents \
        _tesmera_readerc_values
}

# The writer's inputs are any files.
_tesmera_writerc_inputs()
{
    _tesmera_paths -f "$1"
}

_tesmera_writerc()
{
    _tesmera_complete "${COMP_WORDS[0]}" "$_tesmera_writerc_options" _tesmera_writerc_inputs \
        _tesmera_writerc_values
}

complete -F _tesmera_readerc tesmera-readerc
complete -F _tesmera_writerc tesmera-writerc

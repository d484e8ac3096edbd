# bash completion for tq.  Installed as .../bash-completion/completions/tq;
# it can also be read directly with `source completion/tq.bash`.
#
# Completes the short and long options, directories after -I, file names
# after the options that name a file, and file names everywhere else.

_tq() {
    local cur prev eq=
    local IFS=$'\n'
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # With "=" among the word breaks, --opt=value arrives as three words.
    if [[ $cur == = ]]; then
        cur= eq=1
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]} eq=1
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*} cur=${cur#*=} eq=1
    fi

    COMPREPLY=()
    case $prev in
    -I | --include)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    -F | --freeze-state | -R | --reload-state | -o | --error-output | --make-deps)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --debugfile | --call-stats)
        # Its value is optional, so it is only ever given after "=".
        if [[ $eq ]]; then
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
        fi
        ;;
    -D | --define | -U | --undefine | -t | --trace | -W | --word-regexp | \
        -H | --hashsize | -L | --nesting-limit | -l | --arglength | --warn-macro-sequence | \
        --make-target)
        # A name, a number or an expression: nothing to offer.
        [[ $prev == --warn-macro-sequence && ! $eq ]] || return
        ;;
    esac

    case $cur in
    -I?*)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -P -I -- "${cur#-I}"))
        ;;
    --*)
        local longs='--arglength=
--call-stats
--call-stats=
--confine
--debug
--debug=
--debugfile
--debugfile=
--define=
--error-output=
--fatal-warnings
--freeze-state=
--hashsize=
--help
--include=
--interactive
--make-deps=
--make-target=
--nesting-limit=
--prefix-builtins
--quiet
--reload-state=
--silent
--synclines
--trace=
--traditional
--undefine=
--version
--warn-macro-sequence
--warn-macro-sequence=
--word-regexp=
--zub'
        COMPREPLY=($(compgen -W "$longs" -- "$cur"))
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        ;;
    -*)
        COMPREPLY=($(compgen -W '-D
-E
-F
-G
-H
-I
-L
-P
-Q
-R
-U
-W
-d
-g
-i
-l
-o
-s
-t' -- "$cur"))
        ;;
    *)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    esac
}

complete -F _tq tq

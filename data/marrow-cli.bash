# bash completion for marrow-cli. Commands and options are read from the program's own
# --help, so they follow the installed version.

_marrow_cli_options()
{
    # Prints "OPTION TAKES_VALUE" for each option a command's --help lists.
    local line usage word
    while read -r line; do
        [[ $line == -* ]] || continue
        usage=${line%%  *}
        for word in $usage; do
            word=${word%,}
            [[ $word == -* ]] || continue
            if [[ $usage == *'<'* ]]; then
                echo "$word 1"
            else
                echo "$word 0"
            fi
        done
    done < <(LC_ALL=C "$@" --help 2>/dev/null)
}

_marrow_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    local program=$1 command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            local commands
            commands=$(LC_ALL=C "$program" --help 2>/dev/null |
                sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local -A takes_value=()
    local option value
    while read -r option value; do
        takes_value[$option]=$value
    done < <(_marrow_cli_options "$program" "$command")

    case $prev in
        -o | --output)
            if [[ $command == map ]]; then
                _filedir png
            else
                _filedir sav
            fi
            return
            ;;
        --victory)
            if [[ $cur == *=* ]]; then
                # Readline replaces only what follows the last '='.
                COMPREPLY=($(compgen -W 'on off' -- "${cur##*=}"))
            else
                COMPREPLY=($(compgen -S = -W 'domination spaceRace diplomatic conquest cultural' -- "$cur"))
                compopt -o nospace
            fi
            return
            ;;
        --multi)
            COMPREPLY=($(compgen -W 'on off' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'json csv' -- "$cur"))
            return
            ;;
        --rules)
            _filedir '@(biq|bic|bix)'
            return
            ;;
    esac
    # list's first argument names the table.
    if [[ $command == list && $prev == list && $cur != -* ]]; then
        COMPREPLY=($(compgen -W 'civs cities units techs' -- "$cur"))
        return
    fi
    if [[ ${takes_value[$prev]-0} == 1 ]]; then
        return  # a number or SLOT=AMOUNT: nothing to offer
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${!takes_value[*]}" -- "$cur"))
        return
    fi
    _filedir sav
} &&
    complete -F _marrow_cli marrow-cli

# bash completion for quenzil

_quenzil() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    local commands="version extract convert info dump pack test cat unpack help"
    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]} options=""
    case $command in
        version) options="--json" ;;
        extract) options="" ;;
        convert) options="--codepage" ;;
        info) options="--json --timing" ;;
        dump) options="--json" ;;
        pack) options="--header --level --key --alt-signatures --blob --quiet --no-check" ;;
        test) options="--json --strict -j --jobs" ;;
        cat) options="" ;;
        unpack) options="" ;;
        help)
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
    esac
    case $prev in
        --level)
            COMPREPLY=($(compgen -W "0 1 2" -- "$cur"))
            return
            ;;
        --codepage)
            COMPREPLY=($(compgen -W "1250 1251 1252 1253 1254 1255 1256 1257 1258 874 932 936 949 950 20127 28591 54936 65001" -- "$cur"))
            return
            ;;
        --key | -j | --jobs)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    case $command in
        unpack)
            if [ "$cword" -eq 3 ]; then
                COMPREPLY=($(compgen -d -- "$cur"))
                return
            fi
            ;;
        cat)
            # The entry names of the file given before, as the tool lists them.
            if [ "$cword" -eq 3 ]; then
                local file=${words[2]} names
                file=${file/#\~/$HOME}
                names=$(quenzil info --json -- "$file" 2>/dev/null |
                    sed -n 's/^      "name": "\(.*\)",$/\1/p')
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$names" -- "$cur"))
                return
            fi
            ;;
    esac
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _quenzil quenzil

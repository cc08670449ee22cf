# Bash completion for kolvane: commands first, then the options of the command typed, then
# file and folder names.

_kolvane() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD-1]}
  local commands="list create add extract test remove cat sfx about"
  local command="" word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case " $commands " in *" $word "*) command=$word; break ;; esac
  done

  local common="--quiet --progress --no-progress --help --version"
  local patterns="--exclude --ignore-case --wildcard-stops-at-slash"
  local passwords="--password --password-file"
  local adding="--level --method --threads --base --no-paths --no-recurse --exclude --include
    --no-folder-entries --symlinks --entry-comment --encryption $passwords"
  local options
  case $command in
    list) options="--json $patterns" ;;
    create) options="$adding --comment" ;;
    add) options="$adding --grow --update --freshen" ;;
    extract) options="--destination --no-paths --overwrite --never-overwrite --unsafe-links
      --threads --json $patterns $passwords" ;;
    test) options="--threads --json $patterns $passwords" ;;
    remove) options="$patterns" ;;
    cat) options="$patterns $passwords" ;;
    *) options="" ;;
  esac

  case $previous in
    --destination|-d|--base)
      COMPREPLY=($(compgen -d -- "$current"))
      return ;;
    --password-file)
      COMPREPLY=($(compgen -f -- "$current"))
      return ;;
    --level|-l)
      COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$current"))
      return ;;
    --method|-Z)
      COMPREPLY=($(compgen -W "store deflate bzip2 lzma xz zstd" -- "$current"))
      return ;;
    --encryption)
      COMPREPLY=($(compgen -W "zipcrypto aes128 aes192 aes256" -- "$current"))
      return ;;
    --threads|-T)
      return ;;
    --exclude|-x|--include|-i|--comment|-z|--entry-comment)
      return ;;
  esac

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$current"))
  elif [[ $current == -* ]]; then
    COMPREPLY=($(compgen -W "$options $common" -- "$current"))
  else
    COMPREPLY=($(compgen -f -- "$current"))
  fi
}

complete -o filenames -F _kolvane kolvane

# Writes the shell completions and the man page of zembrelvpn-cli from the program's own output.
# -DCLI=<zembrelvpn-cli> -DOUT=<folder> -DVERSION=<version>

# A sanitizer build reports Qt's own allocations at exit; they are not this program's leaks.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

function(run_cli output)
  execute_process(COMMAND ${CLI} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zembrelvpn-cli ${ARGN} failed (${status})")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

run_cli(bash completion bash)
file(WRITE ${OUT}/zembrelvpn-cli.bash "${bash}")
run_cli(zsh completion zsh)
file(WRITE ${OUT}/_zembrelvpn-cli "${zsh}")
run_cli(fish completion fish)
file(WRITE ${OUT}/zembrelvpn-cli.fish "${fish}")

# Help text as roff: kept as it is printed (no filling), with roff's own characters escaped.
function(as_roff text output)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${output} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

run_cli(help --help)
as_roff("${help}" help_roff)
set(page ".TH ZEMBRELVPN-CLI 1 \"\" \"zembrelvpn-cli ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nzembrelvpn-cli \\- drive the running Zembrel VPN client\n")
string(APPEND page ".SH DESCRIPTION\n${help_roff}")
string(APPEND page ".SH COMMANDS\n")

# The command names: the first word of each line of the "Commands:" block.
string(REGEX MATCH "Commands:\n(  [^\n]*\n)+" block "${help}")
string(REGEX MATCHALL "\n  [a-z-]+" names "${block}")
foreach(name ${names})
  string(STRIP "${name}" name)
  run_cli(command_help ${name} --help)
  as_roff("${command_help}" command_roff)
  string(APPEND page ".SS ${name}\n${command_roff}")
endforeach()
string(APPEND page ".SH SEE ALSO\nzembrelvpn(1)\n")
file(WRITE ${OUT}/zembrelvpn-cli.1 "${page}")

# tarnel_copy_resources(<target>): after each build of the target, the icon and
# the logo lie in <target's folder>/resources, where resource_path finds them.
# Called in the folder that creates the target.
function(tarnel_copy_resources target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources $<TARGET_FILE_DIR:${target}>/resources
    VERBATIM)
endfunction()

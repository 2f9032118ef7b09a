# The application's images, drawn at build time with librsvg's rsvg-convert from its one source
# image, the page's icon ui/public/icon.svg: the tray images (44 px, idle and recording, with the
# style sheets in resources/) and the window icon, embedded in the host under :/host, and the
# desktop icon in the hicolor theme's sizes, which the packages install.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ORVANE_ICON_SOURCE ${PROJECT_SOURCE_DIR}/ui/public/icon.svg CACHE INTERNAL "")
set(ORVANE_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons CACHE INTERNAL "")
set(ORVANE_HICOLOR_SIZES 16 22 24 32 48 64 128 256 512 CACHE INTERNAL "")

set(rendered_icons)
# render_icon(NAME SIZE [STYLESHEET]): ${ORVANE_ICON_DIR}/NAME.png, SIZE pixels square.
function(render_icon name size)
    set(output ${ORVANE_ICON_DIR}/${name}.png)
    set(style)
    if(ARGC GREATER 2)
        set(style --stylesheet ${ARGV2})
    endif()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_ICON_DIR}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} ${style} --output ${output}
                ${ORVANE_ICON_SOURCE}
        DEPENDS ${ORVANE_ICON_SOURCE} ${ARGV2}
        VERBATIM)
    set(rendered_icons ${rendered_icons} ${output} PARENT_SCOPE)
endfunction()

render_icon(tray-idle 44 ${CMAKE_CURRENT_SOURCE_DIR}/resources/tray-idle.css)
render_icon(tray-recording 44 ${CMAKE_CURRENT_SOURCE_DIR}/resources/tray-recording.css)
render_icon(window-icon 256)
foreach(size IN LISTS ORVANE_HICOLOR_SIZES)
    render_icon(hicolor-${size} ${size})
endforeach()
add_custom_target(orvane_icons ALL DEPENDS ${rendered_icons})

# The embedded images.
set(host_qrc ${ORVANE_ICON_DIR}/host.qrc)
file(WRITE ${host_qrc}.in [=[<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/host">
        <file>tray-idle.png</file>
        <file>tray-recording.png</file>
        <file>window-icon.png</file>
    </qresource>
</RCC>
]=])
configure_file(${host_qrc}.in ${host_qrc} COPYONLY)
set(host_resources_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_host.cpp)
add_custom_command(
    OUTPUT ${host_resources_cpp}
    COMMAND Qt6::rcc --name host --output ${host_resources_cpp} ${host_qrc}
    DEPENDS ${host_qrc} ${ORVANE_ICON_DIR}/tray-idle.png ${ORVANE_ICON_DIR}/tray-recording.png
            ${ORVANE_ICON_DIR}/window-icon.png
    COMMENT "Embedding the tray and window images"
    VERBATIM)
target_sources(orvane PRIVATE ${host_resources_cpp})

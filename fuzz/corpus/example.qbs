{
  "format": "quirebind-session-1",
  "jobs": [
    {
      "name": "Meeting Notes",
      "pages": [
        {
          "w": 595.2756,
          "h": 841.88983,
          "content": {
            "Sample": {
              "title": "Meeting Notes",
              "page": 1,
              "seed": 29
            }
          },
          "rotation": 0,
          "notes": [
            {
              "kind": "Stamp",
              "text": "<Date>",
              "x": 306.0,
              "y": 396.0,
              "w": 170.0,
              "h": 44.0,
              "angle": 0.0,
              "color": [
                30,
                60,
                170
              ]
            }
          ]
        },
        {
          "w": 595.2756,
          "h": 841.88983,
          "content": "Blank",
          "rotation": 1,
          "notes": []
        }
      ]
    }
  ],
  "settings": {
    "bypass": false,
    "printer": "",
    "paper": "A4",
    "double_sided": false,
    "binding": "LongSide",
    "copies": 1,
    "collate": true,
    "layout": "OneUp",
    "across": false,
    "repeat_pages": false,
    "right_to_left": false,
    "remove_graphics": false,
    "grayscale": false,
    "lighten": false,
    "lightness": 30,
    "use_letterhead": false,
    "letterhead": 0,
    "use_page_tag": false,
    "page_tag": 0,
    "use_borders": false,
    "border_style": "Medium",
    "use_margins": false,
    "smart_margins": false,
    "enlarge": 1,
    "use_separate_jobs": false,
    "separate_jobs": "NewSheet",
    "use_gutter": false,
    "gutter_in": 0.394,
    "metric": true,
    "sub_booklet_sheets": 5,
    "use_sub_booklets": false
  }
}